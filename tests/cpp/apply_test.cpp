// The `apply` macro end to end: arguments and item in, the rewritten item or
// only compile errors out.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatch.hpp"
#include "macros/apply/apply.hpp"
#include "support/rust_text.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::apply {
namespace {

// The output, and the expectation re-printed by the same printer.
std::string expand(std::string_view args, std::string_view item) {
  // The result is compared as printed text, so spans are not covered here; a separate test looks
  // at them.
  return print_tokens(macros::apply::apply(lex_text(args), lex_text(item)));
}
std::string printed(std::string_view text) { return print_tokens(lex_text(text)); }

// The marker as it looks without a `crate` option. The expected texts write MARKER in its place,
// which also shows where it belongs: after the item's own attributes.
constexpr std::string_view kMarker = "#[derive(::calyxo::__private_consume_serde_as_attributes)]";

struct ExpandCase {
  // Becomes part of the test's name, so it must be unique within its table and use only letters,
  // digits and underscores.
  std::string_view name;
  std::string_view args;
  std::string_view item;
  std::string_view expected;  // the marker derive is appended to the item's attributes
};

// Every matching rule applies, not just the first. `Option<bool>` matches `Option` and
// `Option<bool>`, so it gets 2 + 1 = 3 attributes in rule order, after those it already had;
// `Option<String>` gets 2 and `u8` none. `skip_apply` counts only inside `calyxo(...)`, with or
// without a value; the same word inside `serde(...)` changes nothing.
const ExpandCase kExpansions[] = {
    {"matching_rules_append_in_rule_order",
     R"(Option => #[serde(default)] #[serde(skip_serializing_if = "Option::is_none")],
        Option<bool> => #[serde(rename = "bool")])",
     "#[derive(S)] struct A { #[doc = \"d\"] a: Option<bool>, b: Option<String>, c: u8 }",
     R"(#[derive(S)] MARKER struct A {
          #[doc = "d"] #[serde(default)] #[serde(skip_serializing_if = "Option::is_none")] #[serde(rename = "bool")] a: Option<bool>,
          #[serde(default)] #[serde(skip_serializing_if = "Option::is_none")] b: Option<String>,
          c: u8 })"},
    {"every_variant_and_tuple_fields", "u8 => #[a], _ => #[b]", "enum E { X { x: u8 }, Y(u8, String), Z }",
     "MARKER enum E { X { #[a] #[b] x: u8 }, Y(#[a] #[b] u8, #[b] String), Z }"},
    {"skip_apply_disables_every_rule", "_ => #[a], u8 => #[b]",
     "struct A { #[calyxo(skip_apply)] a: u8, #[calyxo(skip_apply = 3)] b: u8, #[serde(skip_apply)] c: u8 }",
     "MARKER struct A { #[calyxo(skip_apply)] a: u8, #[calyxo(skip_apply = 3)] b: u8, "
     "#[serde(skip_apply)] #[a] #[b] c: u8 }"},
    {"no_rules_still_adds_the_marker", "", "struct A(u8);", "MARKER struct A(u8);"},
    {"a_rule_without_attributes_adds_nothing", "u8 =>", "struct A { a: u8 }", "MARKER struct A { a: u8 }"},
};

class ApplyExpand : public testing::TestWithParam<ExpandCase> {};

TEST_P(ApplyExpand, AppendsTheAttributesOfMatchingRules) {
  const ExpandCase& c = GetParam();
  std::string expected(c.expected);
  // Each expected text must contain MARKER: if it is not found, `replace` gets npos and throws.
  // Only the first occurrence is replaced, and 6 is the length of the word.
  expected.replace(expected.find("MARKER"), 6, kMarker);
  EXPECT_EQ(expand(c.args, c.item), printed(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyExpand, testing::ValuesIn(kExpansions),
                         [](const testing::TestParamInfo<ExpandCase>& i) { return std::string(i.param.name); });

TEST(ApplyExpand, CrateOptionNamesTheMarkerPath) {
  // The path may be given as a string or as bare tokens. It is used as written: `::other::calyxo`
  // keeps its leading colons, and `other` gets none.
  EXPECT_EQ(expand("crate = \"::other::calyxo\", u8 => #[a]", "struct A { a: u8 }"),
            printed("#[derive(::other::calyxo::__private_consume_serde_as_attributes)] struct A { #[a] a: u8 }"));
  EXPECT_EQ(expand("crate = other", "struct A;"),
            printed("#[derive(other::__private_consume_serde_as_attributes)] struct A;"));
}

TEST(ApplyExpand, AddedAttributesKeepTheirSpans) {
  const std::string_view args = "u8 => #[a]";
  tokens::TokenStream out = macros::apply::apply(lex_text(args), lex_text("struct A { x: u8, y: u8 }"));
  // Find the `#` of both added attributes: each is a copy of the rule's.
  std::vector<tokens::SpanId> pounds;
  // Only the direct contents of the brace group are searched. The `#` of the marker derive stands
  // at the top level, outside the braces, and so is not counted.
  for (const tokens::TokenTree& t : out)
    if (t.is_group(tokens::Delimiter::Brace))
      for (const tokens::TokenTree& u : t.contents())
        if (u.is_punct('#')) pounds.push_back(u.span);
  ASSERT_EQ(pounds.size(), 2u);
  // In `u8 => #[a]` the `#` is the seventh character. Both copies must point there and not at the
  // field, so that a later error about the attribute leads to the rule that added it.
  EXPECT_EQ(line_col(args, pounds[0]), "1:7");
  EXPECT_EQ(line_col(args, pounds[1]), "1:7");
}

struct ErrorCase {
  std::string_view name;
  std::string_view args;
  std::string_view item;
  std::vector<std::pair<std::string, std::string>> errors;  // message, LINE:COL in args (or item)
};

// Errors leave only compile errors; the item is not emitted.
const ErrorCase kErrors[] = {
    {"syntax_error", "Option #[a]", "struct A;", {{"expected `=>`", "1:8"}}},
    {"unknown_option",
     "krate = \"::c\", Option => #[a]",
     "struct A;",
     {{"Unknown field: `krate`. Did you mean `crate`?", "1:1"}}},
    {"duplicate_option",
     "crate = \"::a\", crate = \"::b\"",
     "struct A;",
     {{"Duplicate field `crate`", "1:16"}}},
    {"every_option_error",
     "foo = \"x\", crate = \"a b\", _ => #[a]",
     "struct A;",
     {{"Unknown field: `foo`", "1:1"}, {"Unknown literal value `a b`", "1:20"}}},
    {"not_a_struct_or_enum",
     "_ => #[a]",
     "fn f() {}",
     {{"The attribute can only be applied to struct or enum definitions.", "call-site"}}},
};

class ApplyErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ApplyErrors, OutputsOnlyTheErrors) {
  const ErrorCase& c = GetParam();
  tokens::TokenStream out = macros::apply::apply(lex_text(c.args), lex_text(c.item));
  // Each error is `::core::compile_error!{"..."}`: seven tokens and a brace.
  ASSERT_EQ(out.size(), 8 * c.errors.size()) << print_tokens(out);
  // Error i fills the trees from 8i to 8i + 7: two colons, `core`, two colons, `compile_error`,
  // `!` and the brace group. The offsets 0, 5 and 7 below pick the first colon, the macro name and
  // the group, so the second error starts at tree 8.
  for (std::size_t i = 0; i < c.errors.size(); ++i) {
    const tokens::TokenTree& colon = out[8 * i];
    const tokens::TokenTree& brace = out[8 * i + 7];
    ASSERT_TRUE(out[8 * i + 5].is_ident("compile_error"));
    ASSERT_TRUE(brace.is_group(tokens::Delimiter::Brace));
    ASSERT_EQ(brace.contents().size(), 1u);
    // The literal is compared in its source form, so the expected message is escaped and quoted
    // the same way.
    EXPECT_EQ(brace.contents()[0].text, "\"" + tokens::escape_string(c.errors[i].first) + "\"");
    // The first colon carries the position of the error. It is looked up in the arguments, which
    // works for the item error too because that one is reported at the call site.
    EXPECT_EQ(line_col(c.args, colon.span), c.errors[i].second) << c.errors[i].first;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyErrors, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST(ApplyStep, NeverFailsAndLeavesTheTypeAlone) {
  syntax::PResult<ApplyInput> input = parse_apply_input(lex_text("_ => #[a], Vec<_> => #[b] #[c]"));
  ASSERT_TRUE(input.ok());
  // Preparing takes the parsed input over, and the step that comes back is then run once per
  // field.
  macros::FieldStep step = prepare_apply_attribute_to_field(input.take());
  syntax::Field field;
  field.ty = syntax::parse_type(lex_text("Vec<u8>")).take();
  ASSERT_TRUE(step(field).ok());
  // Both rules match `Vec<u8>`: `_` adds one attribute and `Vec<_>` adds two.
  ASSERT_EQ(field.attrs.size(), 3u);
  EXPECT_EQ(print_tokens(syntax::to_tokens(field.ty)), "Vec<u8>");
  // A second field gets its own copies.
  syntax::Field other = field;
  // The copied field brings its three attributes along; they are cleared so that the count below
  // shows only what the second run adds. A step that moved its attributes out on the first run
  // would come up short here.
  other.attrs.clear();
  ASSERT_TRUE(step(other).ok());
  EXPECT_EQ(other.attrs.size(), 3u);
}

}  // namespace
}  // namespace calyxo::macros::apply
