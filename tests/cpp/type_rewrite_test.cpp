/*
 * Checks the search for a named type and the replacement of `_` inside a Rust type. Types are
 * parsed from text, passed to has_type_embedded or replace_infer_type_with_type, and judged by a
 * yes or no or by their printed tokens. Both functions look into the elements of arrays, slices,
 * tuples, references, pointers, parentheses and invisible groups, and into the arguments of a
 * path's last segment. Both stop at trait objects, `impl` types, function pointers, macros,
 * associated type bindings and the qualified self. A change to the searched positions in one
 * therefore has to be matched in the other.
 */
#include "macros/serde_as/type_rewrite.hpp"

#include <gtest/gtest.h>

#include <string>

#include "macros/serde_as/serde_as.hpp"
#include "support/rust_text.hpp"
#include "support/token_identity.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace syntax = calyxo::syntax;
using calyxo::macros::serde_as::has_type_embedded;
using calyxo::macros::serde_as::replace_infer_type_with_type;

// A text that does not parse is recorded as a non-fatal failure, and an empty default type stands
// in for it, so the remaining cases of a table still run.
syntax::Type type_of(std::string_view text) {
  syntax::PResult<syntax::Type> t = syntax::parse_type(lex_text(text));
  if (!t) {
    ADD_FAILURE() << "does not parse as a type: " << text << ": " << t.error().message;
    return syntax::Type{};
  }
  return t.take();
}

// Brings expected text into the printer's own form by lexing and printing it. Spacing in the
// tables therefore has no effect, but a missing comma or token does.
std::string printed(std::string_view text) { return tokens::to_string(lex_text(text)); }
std::string printed(const syntax::Type& t) { return tokens::to_string(syntax::to_tokens(t)); }

// Parses `text`, replaces its placeholders with `::calyxo::Same` and prints the outcome, ready to
// be compared with printed().
std::string replaced(std::string_view text) {
  return printed(replace_infer_type_with_type(type_of(text), type_of("::calyxo::Same")));
}

struct ReplaceCase {
  const char* input;
  const char* expected;
};

TEST(ReplaceInferType, ReplacesPlaceholdersInSearchedPositions) {
  // Nested types are followed down: in `BTreeMap<_, Vec<_>>` the first `_` is an argument of the
  // map and the second an argument of its second argument, and both are replaced. Tuples keep a
  // trailing comma, so `(_,)` does not turn into a parenthesized type.
  const ReplaceCase cases[] = {
      {"_", "::calyxo::Same"},
      {"Vec<_>", "Vec<::calyxo::Same>"},
      {"BTreeMap<_, Vec<_>>", "BTreeMap<::calyxo::Same, Vec<::calyxo::Same>>"},
      {"Option<(u8, _)>", "Option<(u8, ::calyxo::Same)>"},
      {"[_; 4]", "[::calyxo::Same; 4]"},
      {"[_]", "[::calyxo::Same]"},
      {"&'a mut _", "&'a mut ::calyxo::Same"},
      {"*const _", "*const ::calyxo::Same"},
      {"*mut [_; N]", "*mut [::calyxo::Same; N]"},
      {"(_)", "(::calyxo::Same)"},
      {"(_,)", "(::calyxo::Same,)"},
      {"(u8, _,)", "(u8, ::calyxo::Same,)"},
      {"Fn(_) -> _", "Fn(::calyxo::Same) -> ::calyxo::Same"},
      {"Fn(_, u8)", "Fn(::calyxo::Same, u8)"},
      {"std::collections::HashMap<_, u8>", "std::collections::HashMap<::calyxo::Same, u8>"},
      {"Vec::<_>", "Vec::<::calyxo::Same>"},
      // Only type arguments count; lifetimes and consts stay.
      {"Cow<'a, _>", "Cow<'a, ::calyxo::Same>"},
      {"Arr<_, 3, { N }>", "Arr<::calyxo::Same, 3, { N }>"},
      // The last segment's arguments only; qualified self stays.
      {"<_ as Trait>::Assoc<_>", "<_ as Trait>::Assoc<::calyxo::Same>"},
      {"a::<_>::B<_>", "a::<_>::B<::calyxo::Same>"},
      // A trailing comma inside `<...>` or `(...)` of a path is dropped.
      {"Vec<_,>", "Vec<::calyxo::Same>"},
      {"HashMap<_, u8,>", "HashMap<::calyxo::Same, u8>"},
      {"Fn(_, u8,)", "Fn(::calyxo::Same, u8)"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(replaced(c.input), printed(c.expected)) << c.input;
  }
}

TEST(ReplaceInferType, KeepsEverythingOutsideSearchedPositions) {
  // Here the expected result is the input itself. In `Box<dyn Trait<_>>` the argument of `Box` is
  // searched, but it is a trait object and the search ends there. In `[u8; _]` the placeholder
  // stands for the length, which is not a type. `a::<_>::B` has its placeholder in a segment
  // before the last.
  const char* cases[] = {
      "()",
      "!",
      "[u8; _]",
      "fn(_) -> _",
      "unsafe extern \"C\" fn(_)",
      "impl Trait<_>",
      "Box<dyn Trait<_>>",
      "Box<dyn Fn(_)>",
      "m!(_)",
      "Iterator<Item = _>",
      "Tr<Item: Into<_>>",
      "<_ as Trait>::Assoc",
      "<_>::Assoc",
      "a::<_>::B",
      "BTreeMap<u8, Vec<(String, [u16; 2])>>",
  };
  for (const char* input : cases) {
    EXPECT_EQ(replaced(input), printed(input)) << input;
  }
}

TEST(ReplaceInferType, TypeWithoutPlaceholderComesBackAsGiven) {
  // Not only equal as text: the very tokens, spans included, so that the
  // compiler still points into the user's annotation.
  for (const char* input : {"Vec<Option<(u8, String)>>", "&'a [Box<dyn Fn(u8)>; 2]", "(A, B,)"}) {
    // The text is parsed a second time for the rewrite, so `before` comes from a tree that the
    // rewrite never had in hand. Equal texts get equal spans, which makes the two streams
    // comparable.
    tokens::TokenStream before = syntax::to_tokens(type_of(input));
    tokens::TokenStream after =
        syntax::to_tokens(replace_infer_type_with_type(type_of(input), type_of("::calyxo::Same")));
    EXPECT_EQ(calyxo::test::token_difference(before, after), "") << input;
  }
}

// Two placeholders share one replacement, so it has to be copied into each place. The longer path
// also shows that the replacement comes from the argument and is not built in.
TEST(ReplaceInferType, UsesTheGivenReplacement) {
  syntax::Type replacement = type_of("::other::calyxo::Same");
  syntax::Type out = replace_infer_type_with_type(type_of("(Vec<_>, [_; 2])"), replacement);
  EXPECT_EQ(printed(out), printed("(Vec<::other::calyxo::Same>, [::other::calyxo::Same; 2])"));
}

TEST(ReplaceInferType, SeesThroughInvisibleGroups) {
  // A `macro_rules` `ty` fragment arrives wrapped in a none-delimited group.
  tokens::TokenStream inner = lex_text("Vec<_>");
  tokens::TokenStream wrapped;
  // Built by hand, as source text cannot spell a group without delimiters.
  wrapped.push_back(tokens::make_group(tokens::Delimiter::None, inner));
  syntax::PResult<syntax::Type> t = syntax::parse_type(wrapped);
  ASSERT_TRUE(t) << t.error().message;
  syntax::Type out = replace_infer_type_with_type(t.take(), type_of("::calyxo::Same"));
  // The group must still be there after the rewrite, with the change made to its element. The
  // rewrite looks through the group but does not remove it.
  ASSERT_TRUE(holds_alternative<syntax::TypeGroup>(out.v));
  EXPECT_EQ(printed(get<syntax::TypeGroup>(out.v).elem), printed("Vec<::calyxo::Same>"));

  // The search has to look through such a group too, and from there into the arguments of `Vec`.
  tokens::TokenStream bc;
  bc.push_back(tokens::make_group(tokens::Delimiter::None, lex_text("Vec<BorrowCow>")));
  syntax::PResult<syntax::Type> g = syntax::parse_type(bc);
  ASSERT_TRUE(g) << g.error().message;
  EXPECT_TRUE(has_type_embedded(*g, "BorrowCow"));
}

TEST(HasTypeEmbedded, FindsTheNameInSearchedPositions) {
  // A path matches by the name of its last segment, so a module prefix, a qualified self or
  // arguments on that segment do not hinder a match.
  const char* found[] = {
      "BorrowCow",
      "BorrowCow<'a>",
      "calyxo::BorrowCow",
      "::a::b::BorrowCow",
      "Option<BorrowCow>",
      "Vec<Option<BorrowCow>>",
      "BTreeMap<u8, BorrowCow>",
      "(u8, BorrowCow)",
      "(BorrowCow,)",
      "(BorrowCow)",
      "[BorrowCow; 2]",
      "[BorrowCow]",
      "&BorrowCow",
      "&'a mut BorrowCow",
      "*const BorrowCow",
      "Fn(BorrowCow)",
      "Fn() -> BorrowCow",
      "<T as Trait>::BorrowCow",
  };
  for (const char* input : found) {
    EXPECT_TRUE(has_type_embedded(type_of(input), "BorrowCow")) << input;
  }
  // `BorrowCow::Inner` ends in another name, and `calyxo::BorrowCow<'a>::X` does too, so neither
  // counts. `BorrowCo` and `borrowcow` show that the whole name must be equal, case included.
  const char* not_found[] = {
      "BorrowCow::Inner",
      "Box<dyn Trait<BorrowCow>>",
      "impl Trait<BorrowCow>",
      "fn(BorrowCow)",
      "Iterator<Item = BorrowCow>",
      "<BorrowCow as Trait>::Assoc",
      "calyxo::BorrowCow<'a>::X",
      "m!(BorrowCow)",
      "_",
      "!",
      "()",
      "Cow<'a, str>",
      "Vec<Cow<'a, [u8]>>",
      "BorrowCo",
      "borrowcow",
  };
  for (const char* input : not_found) {
    EXPECT_FALSE(has_type_embedded(type_of(input), "BorrowCow")) << input;
  }
}

TEST(HasTypeEmbedded, ComparesIdentifierTextOnly) {
  // A raw identifier has the same text; spans never matter.
  EXPECT_TRUE(has_type_embedded(type_of("Vec<r#BorrowCow>"), "BorrowCow"));
  // The name is the caller's choice; nothing ties the search to `BorrowCow`.
  EXPECT_TRUE(has_type_embedded(type_of("Vec<Same>"), "Same"));
}

}  // namespace
