/*
 * Checks the queries asked about a struct field: whether its type is spelled as the standard
 * optional type, and whether its attributes carry a given key under a given namespace, directly or
 * inside `cfg_attr`. Table rows are Rust source that is lexed and parsed by a helper before the
 * query sees the resulting tree, so a row that does not parse is reported by the helper. Token
 * streams are put together by hand where a case needs invisible groups, which source text cannot
 * spell.
 */
#include "macros/common/queries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/rust_text.hpp"
#include "syntax/parse.hpp"

namespace {

using calyxo::tokens::Delimiter;
using calyxo::tokens::TokenStream;
using calyxo::macros::field_has_attribute;
using calyxo::macros::field_has_conditional_attribute;
using calyxo::macros::is_std_option;
namespace syntax = calyxo::syntax;

// A parse failure is recorded here and a default Type returned, so the caller's own expectation
// still runs on it. When both fail, the message that quotes the tokens names the cause.
syntax::Type type_of(const TokenStream& tokens) {
  syntax::PResult<syntax::Type> t = syntax::parse_type(tokens);
  EXPECT_TRUE(t.ok()) << calyxo::tokens::to_string(tokens) << ": " << (t.ok() ? "" : t.error().message);
  return t.ok() ? t.take() : syntax::Type{};
}

// `type` is Rust source to be parsed, and doubles as the label when the answer differs from
// `expected`.
struct OptionCase {
  const char* type;
  bool expected;
};

TEST(IsStdOption, BySpelling) {
  // The whole path has to match, not its start or its tail: `Option` alone, or `option::Option`
  // under `std` or `core` with an optional leading `::`. So `a::std::option::Option<u8>` and
  // `std::option::Option::Option` are false, and so is `::Option<u8>`, since the leading `::` is
  // accepted only on the long form.
  const OptionCase cases[] = {
      {"Option<u8>", true},
      {"Option", true},
      {"Option<Vec<Option<u8>>>", true},
      {"std::option::Option<u8>", true},
      {"::std::option::Option<u8>", true},
      {"core::option::Option<u8>", true},
      {"::core::option::Option<u8>", true},
      // Generic arguments anywhere are ignored.
      {"std::option<T>::Option", true},
      // Spelling only: an alias does not count, a foreign `Option` does.
      {"MyOption<u8>", false},
      {"::Option<u8>", false},
      {"option::Option<u8>", false},
      {"std::Option<u8>", false},
      {"alloc::option::Option<u8>", false},
      {"crate::option::Option<u8>", false},
      {"a::std::option::Option<u8>", false},
      {"std::option::Option::Option", false},
      {"option", false},
      {"Some", false},
      // Raw and plain spellings are one identifier.
      {"r#Option<u8>", true},
      {"r#std::r#option::r#Option<u8>", true},
      {"r#Optio<u8>", false},
      // Wrappers looked through.
      {"(Option<u8>)", true},
      {"((Option<u8>))", true},
      // A qualified path names an associated item, never the optional type.
      {"<Option<u8> as Trait>::Assoc", false},
      {"<Option<u8>>::Assoc", false},
      {"<(Option<u8>) as Trait>::Assoc", false},
      {"<Option<u8> as Trait>::Option", false},
      {"<Vec<u8> as Trait>::Option", false},
      {"<Vec<u8>>::Option", false},
      // Every other form.
      {"(Option<u8>,)", false},
      {"()", false},
      {"&Option<u8>", false},
      {"&'a mut Option<u8>", false},
      {"*const Option<u8>", false},
      {"[Option<u8>; 2]", false},
      {"[Option<u8>]", false},
      {"Box<Option<u8>>", false},
      {"fn() -> Option<u8>", false},
      {"impl Into<Option<u8>>", false},
      {"dyn Fn() -> Option<u8>", false},
      {"!", false},
      {"_", false},
      {"option_type!()", false},
  };
  for (const OptionCase& c : cases) {
    EXPECT_EQ(is_std_option(type_of(lex_text(c.type))), c.expected) << c.type;
  }
}

// A declarative macro's `ty` fragment arrives wrapped in invisible
// delimiters, possibly several times over.
TEST(IsStdOption, SeesThroughInvisibleGroups) {
  // Each call adds one layer without delimiters, so the nested call below yields a group within a
  // group.
  auto invisible = [](TokenStream inner) {
    return TokenStream{calyxo::tokens::make_group(Delimiter::None, std::move(inner))};
  };
  EXPECT_TRUE(is_std_option(type_of(invisible(lex_text("Option<u8>")))));
  EXPECT_TRUE(is_std_option(type_of(invisible(invisible(lex_text("::core::option::Option<u8>"))))));
  EXPECT_FALSE(is_std_option(type_of(invisible(lex_text("&Option<u8>")))));
  EXPECT_FALSE(is_std_option(type_of(invisible(lex_text("Vec<u8>")))));

  // `(Option<u8>)` and `<Option<u8> as T>::A` with the inner type from a fragment.
  TokenStream paren{calyxo::tokens::make_group(Delimiter::Parenthesis, invisible(lex_text("Option<u8>")))};
  // Two kinds of wrapper are stacked here, a parenthesis group around an invisible one, and both
  // have to be looked through.
  EXPECT_TRUE(is_std_option(type_of(paren)));
  // Angle brackets are plain punctuation rather than a group, so an unclosed `<` can be lexed
  // alone and the rest appended. The pieces spell `<Option<u8> as Trait>::Assoc`, with only
  // `Option<u8>` in an invisible group.
  TokenStream qself = lex_text("<");
  for (auto& t : invisible(lex_text("Option<u8>"))) qself.push_back(t);
  for (auto& t : lex_text("as Trait>::Assoc")) qself.push_back(t);
  EXPECT_FALSE(is_std_option(type_of(qself)));
}

// The parser entry point used here takes a whole struct, so `a: T` is wrapped as `struct S { a: T
// }`. The returned Field is a copy and outlives the parsed item.
syntax::Field field_of(std::string_view field_text) {
  std::string text = "struct S { " + std::string(field_text) + " }";
  syntax::PResult<syntax::Item> item = syntax::parse_item_struct(lex_text(text));
  EXPECT_TRUE(item.ok()) << text << ": " << (item.ok() ? "" : item.error().message);
  // EXPECT_TRUE does not stop the helper, so success is tested again before `item->` is used.
  // Requiring exactly one field catches a row that holds none or several, where index 0 would be
  // out of range or might not be the field meant.
  if (!item.ok() || item->fields.fields.size() != 1) {
    ADD_FAILURE() << "expected one field: " << text;
    return syntax::Field{};
  }
  return item->fields.fields[0];
}

// `field` holds the attributes followed by the field itself, as they would stand in a struct body.
struct AttrCase {
  const char* field;
  bool expected;
};

TEST(FieldHasAttribute, SerdeSkipSerializingIf) {
  // A list counts as a whole or not at all: `skip_serializing_if = "f", type = 1` is false because
  // the bare keyword spoils the list, even though the key comes first, while `r#type = 1` leaves
  // it readable. The row whose text contains `)"` needs the longer `R"#(` delimiter, as the plain
  // raw string would end there.
  const AttrCase cases[] = {
      {R"(#[serde(skip_serializing_if = "f")] a: T)", true},
      {R"(#[serde(rename = "x", skip_serializing_if = "f",)] a: T)", true},
      {R"(#[serde(skip_serializing_if)] a: T)", true},
      {R"(#[serde(skip_serializing_if = f::g::<u8>(1, 2))] a: T)", true},
      {R"(#[serde(with(a, b), crate::x = 1, self::y, Self, skip_serializing_if)] a: T)", true},
      {R"(#[serde(r#type = 1, skip_serializing_if = "f")] a: T)", true},
      {R"(#[serde(default)] #[serde(skip_serializing_if = "f")] a: T)", true},
      {R"(/// doc
          #[other] #[serde(skip_serializing_if = "f")] a: T)", true},
      // Contents that do not parse are skipped, later attributes still count.
      {R"(#[serde(skip_serializing_if = "f" g)] #[serde(skip_serializing_if = "f")] a: T)", true},
      {R"(#[serde(skip_serializing_if = "f" g)] a: T)", false},
      {R"(#[serde(skip_serializing_if = "f", type = 1)] a: T)", false},
      {R"(#[serde("x", skip_serializing_if = "f")] a: T)", false},
      {R"(#[serde(_, skip_serializing_if)] a: T)", false},
      {R"(#[serde(skip_serializing_if,, default)] a: T)", false},
      {R"(#[serde(, skip_serializing_if)] a: T)", false},
      {R"(#[serde(skip_serializing_if =)] a: T)", false},
      {R"(#[serde(skip_serializing_if:: = "f")] a: T)", false},
      // Only the lone key, as a word or name-value item, matches.
      {R"(#[serde(skip_serializing_if(f))] a: T)", false},
      {R"(#[serde(a::skip_serializing_if = "f")] a: T)", false},
      {R"(#[serde(::skip_serializing_if = "f")] a: T)", false},
      {R"(#[serde(rename(skip_serializing_if = "f"))] a: T)", false},
      {R"(#[serde(skip_serializing_if_not = "f")] a: T)", false},
      {R"(#[serde(Skip_Serializing_If = "f")] a: T)", false},
      // Only attributes whose own path is `serde`, in list form.
      {R"(#[serde = "x"] a: T)", false},
      {R"(#[serde] a: T)", false},
      {R"(#[serde::x(skip_serializing_if)] a: T)", false},
      {R"(#[::serde(skip_serializing_if)] a: T)", false},
      // Inside `cfg_attr`, whatever the predicate, nested or among others.
      {R"(#[cfg_attr(test, serde(skip_serializing_if = "f"))] a: T)", true},
      {R"(#[cfg_attr(all(), doc = "x", serde(rename = "b", skip_serializing_if))] a: T)", true},
      {R"(#[cfg_attr(a, cfg_attr(all(b, c), serde(skip_serializing_if = "f")))] a: T)", true},
      {R"(#[cfg_attr(a, derive(X), 'x', serde(skip_serializing_if = "f"),)] a: T)", true},
      // The predicate is not an attribute; a `serde` that is not a list is none.
      {R"(#[cfg_attr(serde(skip_serializing_if), doc = "x")] a: T)", false},
      {R"(#[cfg_attr(a, serde = "skip_serializing_if")] a: T)", false},
      {R"(#[cfg_attr(a, serde::x(skip_serializing_if))] a: T)", false},
      {R"(#[cfg_attr(a, serde(skip_serializing_if = "f" g))] a: T)", false},
      {R"(#[cfg_attr(a, serde(rename = "skip_serializing_if"))] a: T)", false},
      {R"#(#[cfg_attr = "serde(skip_serializing_if)"] a: T)#", false},
      {R"(#[cfg_attr] a: T)", false},
      {R"(#[cfg_attr()] a: T)", false},
      {R"(#[cfg(any(), serde(skip_serializing_if))] a: T)", false},
      {R"(#[serde_as(skip_serializing_if = "f")] a: T)", false},
      {R"(a: T)", false},
  };
  for (const AttrCase& c : cases) {
    EXPECT_EQ(field_has_attribute(field_of(c.field), "serde", "skip_serializing_if"), c.expected) << c.field;
  }
}

// A `meta` fragment of a declarative macro (`#[serde($m)]`) arrives as an
// invisible group inside the list: its key counts.
TEST(FieldHasAttribute, ReadsThroughMetaFragments) {
  namespace tk = calyxo::tokens;
  // Builds `struct S { #[serde(fragment)] a: T }` from the inside out, moving each finished stream
  // into the group that encloses it.
  auto field = [](std::string_view fragment) {
    TokenStream attr = lex_text("serde");
    // The outer group is the attribute's argument list and the inner one the fragment, so the key
    // sits one level deeper than in written source.
    attr.push_back(tk::make_group(Delimiter::Parenthesis, {tk::make_group(Delimiter::None, lex_text(fragment))}));
    TokenStream body{tk::make_punct('#'), tk::make_group(Delimiter::Bracket, std::move(attr))};
    for (auto& t : lex_text("a: T")) body.push_back(t);
    TokenStream item = lex_text("struct S");
    item.push_back(tk::make_group(Delimiter::Brace, std::move(body)));
    syntax::PResult<syntax::Item> parsed = syntax::parse_item_struct(item);
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? parsed->fields.fields.at(0) : syntax::Field{};
  };
  EXPECT_TRUE(field_has_attribute(field(R"(skip_serializing_if = "Option::is_some")"), "serde", "skip_serializing_if"));
  EXPECT_FALSE(field_has_attribute(field(R"(rename = "x")"), "serde", "skip_serializing_if"));
}

TEST(FieldHasAttribute, NamespaceAndKeyAreParameters) {
  EXPECT_TRUE(field_has_attribute(field_of("#[calyxo(skip_apply)] a: T"), "calyxo", "skip_apply"));
  EXPECT_TRUE(field_has_attribute(field_of("#[calyxo(skip_apply = true)] a: T"), "calyxo", "skip_apply"));
  // These three each change one thing from a matching case: the namespace asked for, the namespace
  // written, then the key. `skip` is a prefix of `skip_apply`, so the last one shows that keys are
  // compared in full.
  EXPECT_FALSE(field_has_attribute(field_of("#[calyxo(skip_apply)] a: T"), "serde", "skip_apply"));
  EXPECT_FALSE(field_has_attribute(field_of("#[serde(skip_apply)] a: T"), "calyxo", "skip_apply"));
  EXPECT_FALSE(field_has_attribute(field_of("#[calyxo(skip_apply)] a: T"), "calyxo", "skip"));
  // Namespaces, keys and `cfg_attr` are identifiers: raw spellings count.
  EXPECT_TRUE(field_has_attribute(field_of("#[r#calyxo(r#skip_apply)] a: T"), "calyxo", "skip_apply"));
  EXPECT_TRUE(field_has_attribute(field_of("#[r#cfg_attr(x, r#calyxo(skip_apply))] a: T"), "calyxo", "skip_apply"));
  // The conditional query counts a key only inside `cfg_attr`: the direct attribute that satisfies
  // field_has_attribute at the top of this test gives false here, and the wrapped one gives true.
  EXPECT_FALSE(field_has_conditional_attribute(field_of("#[calyxo(skip_apply)] a: T"), "calyxo", "skip_apply"));
  EXPECT_TRUE(field_has_conditional_attribute(field_of("#[cfg_attr(x, calyxo(skip_apply))] a: T"), "calyxo",
                                              "skip_apply"));
}

}  // namespace
