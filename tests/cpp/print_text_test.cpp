// TextWriter must write exactly what tokens::to_string prints for the tokens
// print() builds: generated attribute strings depend on it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "macros/serde_as/serde_as.hpp"
#include "macros/serde_as/type_rewrite.hpp"
#include "support/rust_text.hpp"
#include "syntax/ast.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

namespace calyxo::syntax {
namespace {

// A failed parse is recorded without ending the test: the caller gets a default Type and its loop
// moves on to the next entry. The conditional keeps error() from being called on a successful
// result.
Type parsed_type(const TokenStream& tokens) {
  PResult<Type> t = parse_type(tokens);
  EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
  return t.ok() ? t.take() : Type{};
}

// The result is read from `out`, the string the writer was built over. A new string and writer for
// each call mean that no spacing state carries over from one type to the next.
std::string written(const Type& t) {
  std::string out;
  TextWriter w(out);
  w.print(t);
  return out;
}

// Every kind of type, the spacing-sensitive punctuation pairs, raw
// identifiers, literals, and groups of each delimiter.
constexpr std::string_view kTypes[] = {
    "u8",
    "_",
    "!",
    "Vec<Option<Vec<_>>>",
    "BTreeMap<String, Vec<u32>>",
    "::std::collections::BTreeSet<(i64, bool)>",
    "(u8,)",
    "()",
    "((u8,),)",
    "(_, (_, _), [_; 2])",
    "[u16; 2]",
    "[u8; N + 1]",
    "[u8; { N }]",
    "[u8; -1]",
    "&'a mut [u8]",
    "&&str",
    "*const T",
    "*mut *const T",
    "<T as Trait>::Assoc",
    "<Vec<T>>::Item",
    "<T as ::a::Tr<'a, U = u8>>::X<'b>",
    "Iterator<Item = Vec<u8>>",
    "X<N = 3, Item: Clone + 'static>",
    "A<-1, 'a, {N}, true>",
    "Fn(u8, &str) -> Result<(), E>",
    "FnMut() -> !",
    "for<'a> fn(&'a u8) -> &'a u8",
    "unsafe extern \"C\" fn(*const u8, ...)",
    "impl Iterator<Item = u8> + Send + 'static",
    "dyn Fn(u8) -> u8 + Sync",
    "dyn for<'a> Tr<'a>",
    "Box<dyn Error + Send + Sync>",
    "mac!(a => b, c::d)",
    "mac![x; 2]",
    "mac! { x }",
    "mac!(x 'a, 1 'b, (c) 'd, e #f, 1 .g, h ={i}, j = + k, l >m, n->o, <p>, q{ r })",
    "r#type::r#struct<r#as>",
    "Self",
    "crate::S<T>",
    "X<<T as Tr>::A>",
    "X<&'static str>",
    "Option<fn() -> u8>",
    "A<B<C<D<E>>>>",
    "[(); 0]",
    "(dyn A)",
};

// Both sides start from the same parsed Type, so an entry's own spacing is not compared: `1 .g`
// may print differently as long as both printers agree.
TEST(TextWriterTest, WritesWhatTheHostPrintsForParsedTypes) {
  for (std::string_view text : kTypes) {
    Type t = parsed_type(lex_text(text));
    EXPECT_EQ(written(t), tokens::to_string(to_tokens(t))) << text;
  }
}

// Rewritten types hold tokens built from scratch (fresh commas, a spliced
// replacement path); invisible groups print no delimiters but keep their
// contents apart.
TEST(TextWriterTest, WritesWhatTheHostPrintsForBuiltTypes) {
  Type same = parsed_type(lex_text("::calyxo::Same"));
  for (std::string_view text : kTypes) {
    // Every entry goes through the rewrite, with or without a `_`. One such as `(_, (_, _), [_;
    // 2])` has four of them, next to parentheses, commas and a bracket.
    Type t = macros::serde_as::replace_infer_type_with_type(parsed_type(lex_text(text)), same);
    EXPECT_EQ(written(t), tokens::to_string(to_tokens(t))) << text;
  }
  // Invisible groups have no source spelling, so these streams are assembled by hand. This one
  // reads `Vec<Option<'a>>`, with the inner `>` inside the group and the outer one after it.
  TokenStream grouped;
  grouped.push_back(tokens::make_ident("Vec"));
  grouped.push_back(tokens::make_punct('<'));
  grouped.push_back(tokens::make_group(Delimiter::None, lex_text("Option<'a>")));
  grouped.push_back(tokens::make_punct('>'));
  TokenStream lifetime_group;
  lifetime_group.push_back(tokens::make_ident("X"));
  lifetime_group.push_back(tokens::make_punct('<'));
  lifetime_group.push_back(tokens::make_group(Delimiter::None, lex_text("'a")));
  lifetime_group.push_back(tokens::make_punct(','));
  lifetime_group.push_back(tokens::make_group(Delimiter::None, lex_text("u8")));
  lifetime_group.push_back(tokens::make_punct('>'));
  for (const TokenStream& s : {grouped, lifetime_group}) {
    Type t = parsed_type(s);
    EXPECT_EQ(written(t), tokens::to_string(to_tokens(t))) << tokens::to_string(s);
  }
}

// Fresh tokens and paths around a type, as in `<crate>::As::<T>::serialize`.
TEST(TextWriterTest, FreshTokensAndPathsSpaceLikeTheHost) {
  for (std::string_view crate : {"::calyxo", "calyxo", "crate::x", "r#crate_"}) {
    PResult<Path> path = parse_path(lex_text(crate));
    // ASSERT rather than EXPECT, because `*path` below needs a successful parse.
    ASSERT_TRUE(path.ok()) << crate;
    Type ty = parsed_type(lex_text("Vec<(_, u8)>"));
    std::string text;
    TextWriter w(text);
    w.print(*path);
    // These two colons, the first with its flag set, have to come out like the single push_colon2
    // call below.
    w.punct(':', true);
    w.punct(':');
    w.ident("As");
    w.punct('<');
    w.print(ty);
    w.punct('>');
    w.punct('=');
    w.open(Delimiter::Brace);
    w.close(Delimiter::Brace);

    // Mirrors the writer calls above step by step; a token added to one half needs its counterpart
    // in the other. The open and close pair there is one empty brace group here.
    TokenStream tokens = to_tokens(*path);
    tokens::push_colon2(tokens);
    tokens.push_back(tokens::make_ident("As"));
    tokens.push_back(tokens::make_punct('<'));
    print(ty, tokens);
    tokens.push_back(tokens::make_punct('>'));
    tokens.push_back(tokens::make_punct('='));
    tokens.push_back(tokens::make_group(Delimiter::Brace, {}));
    EXPECT_EQ(text, tokens::to_string(tokens)) << crate;
  }
}

}  // namespace
}  // namespace calyxo::syntax
