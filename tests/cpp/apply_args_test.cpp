// The argument grammar of `#[apply(...)]`: options, then rules
// `Pattern => #[attr]*`, and the first syntax error with its position.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "macros/apply/apply_input.hpp"
#include "support/rust_text.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::apply {
namespace {

// One input and what it must parse to. Both lists are in source order and are compared as whole
// vectors, so a missing, extra or swapped entry fails; an empty list means that nothing of that
// kind may be read.
struct FormCase {
  std::string_view args;
  std::vector<std::string> option_keys;
  // Per rule: the printed pattern and its number of attributes.
  std::vector<std::pair<std::string, std::size_t>> rules;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << "`" << c.args << "`"; }

// Options come before the first rule, and the comma between them and that rule may be left out. In
// `Option => #[a] #[b], Vec => , _ => #[c],` the counts are 2, 0 and 1: a rule may have no
// attributes, and a last comma adds no rule. Keys such as `foo` and `self` are accepted here,
// because the grammar does not judge whether an option exists.
const FormCase kForms[] = {
    {"", {}, {}},
    {"crate = \"x\"", {"crate"}, {}},
    {"crate = \"x\",", {"crate"}, {}},
    {"crate = \"x\" Option => #[a]", {"crate"}, {{"Option", 1}}},
    {"crate = ::x::y, Option => #[a]", {"crate"}, {{"Option", 1}}},
    {"crate = \"a\", foo = 1, Option => #[x]", {"crate", "foo"}, {{"Option", 1}}},
    {"r#type = 1, self = 2, _ => #[a]", {"r#type", "self"}, {{"_", 1}}},
    {"Option => #[a] #[b], Vec => , _ => #[c],", {}, {{"Option", 2}, {"Vec", 0}, {"_", 1}}},
    {"Option =>", {}, {{"Option", 0}}},
    {"[u8; _] => #[a], BTreeMap<String, _> => #[b], &'a str => #[c]",
     {},
     {{"[u8; _]", 1}, {"BTreeMap<String, _>", 1}, {"&'a str", 1}}},
    {"Option<bool> => #[serde(rename = \"bool\")]", {}, {{"Option<bool>", 1}}},
    {"<T as Trait>::A => #[a], fn(u8) -> u8 => #[b]", {}, {{"<T as Trait>::A", 1}, {"fn(u8) -> u8", 1}}},
};

class ApplyArgsForms : public testing::TestWithParam<FormCase> {};

TEST_P(ApplyArgsForms, ReadsOptionsAndRulesAsWritten) {
  const FormCase& c = GetParam();
  syntax::PResult<ApplyInput> input = parse_apply_input(lex_text(c.args));
  ASSERT_TRUE(input.ok()) << input.error().message;

  std::vector<std::string> keys;
  for (const options::NestedMeta& item : input->options) {
    ASSERT_TRUE(item.is_meta());
    // The key is compared as spelled, so `r#type` must keep its `r#`.
    keys.push_back(item.meta()->key_text());
  }
  EXPECT_EQ(keys, c.option_keys);

  std::vector<std::pair<std::string, std::size_t>> rules;
  for (const AddAttributesRule& rule : input->rules)
    rules.emplace_back(print_tokens(syntax::to_tokens(rule.ty)), rule.attrs.size());
  // Both sides through the same printer, so spacing does not matter.
  std::vector<std::pair<std::string, std::size_t>> expected;
  for (const auto& [text, count] : c.rules) expected.emplace_back(print_tokens(lex_text(text)), count);
  EXPECT_EQ(rules, expected);
  // There is one comma slot per rule even when the last rule has no comma after it, so both
  // vectors can be walked with the same index.
  EXPECT_EQ(input->rule_commas.size(), input->rules.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, ApplyArgsForms, testing::ValuesIn(kForms));

TEST(ApplyArgs, AttributesKeepTheirOrderAndTokens) {
  // The second rule ends right after `=>`, which gives it neither attributes nor a comma.
  syntax::PResult<ApplyInput> input = parse_apply_input(lex_text("Option => #[serde(default)] #[b = 1], _ =>"));
  ASSERT_TRUE(input.ok()) << input.error().message;
  ASSERT_EQ(input->rules.size(), 2u);
  const std::vector<syntax::Attribute>& attrs = input->rules[0].attrs;
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(print_tokens(syntax::to_tokens(attrs[0])), "#[serde(default)]");
  EXPECT_EQ(print_tokens(syntax::to_tokens(attrs[1])), "#[b = 1]");
  // The slot's optional tells the two cases apart: filled for the comma after the first rule,
  // empty for the end of input.
  EXPECT_TRUE(input->rule_commas[0].has_value());
  EXPECT_FALSE(input->rule_commas[1].has_value());
}

struct ErrorCase {
  std::string_view args;
  std::string_view message;  // empty: the type parser's own message
  std::string_view at;       // "LINE:COL" or "call-site"
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << "`" << c.args << "`"; }

// Positions are those of the first token that does not fit. In `Option => #[a] Vec => #[b]` the
// attribute ends at column 14, so the missing comma is reported at `Vec`, column 16. When the
// input runs out there is no token to point at, and the position is the call site.
const ErrorCase kErrors[] = {
    {"Option => #[a] Vec => #[b]", "expected `,`", "1:16"},
    {"Option => #[a], Vec => #[b] _ =>", "expected `,`", "1:29"},
    {"Option #[a]", "expected `=>`", "1:8"},
    {"Option", "expected `=>`", "call-site"},
    {"Option => #[a],\n  Vec", "expected `=>`", "call-site"},
    {"Option<u8> = 1", "expected `=>`", "1:12"},
    // After the first rule an option is read as a rule.
    {"Option => #[a], crate = \"x\"", "expected `=>`", "1:23"},
    // Only a one-segment key is taken as an option.
    {"a::b = 1", "expected `=>`", "1:6"},
    {"type = 1, _ => #[a]", "expected identifier, found keyword `type`", "1:1"},
    {"_ = 1, Option => #[a]", "expected identifier, found keyword `_`", "1:1"},
    {"(a) = 1", "expected identifier or literal", "1:1"},
    {"=> #[a]", "", "1:1"},
    {"Option => #[a],\n  Vec<, => #[b]", "", "2:7"},
    {"Option => #[a],, Vec => #[b]", "", "1:16"},
};

class ApplyArgsErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ApplyArgsErrors, StopsAtTheFirstSyntaxError) {
  const ErrorCase& c = GetParam();
  syntax::PResult<ApplyInput> input = parse_apply_input(lex_text(c.args));
  ASSERT_FALSE(input.ok());
  if (c.message.empty()) {
    // The wording of the type parser is left open; it is enough that there is a message and that
    // it is neither of the two this grammar gives for a missing `=>` or comma.
    EXPECT_FALSE(input.error().message.empty());
    EXPECT_NE(input.error().message, "expected `=>`");
    EXPECT_NE(input.error().message, "expected `,`");
  } else {
    EXPECT_EQ(input.error().message, c.message);
  }
  EXPECT_EQ(line_col(c.args, input.error().span), c.at) << input.error().message;
}

// No name generator is given, so the tests are named by index, and a case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Errors, ApplyArgsErrors, testing::ValuesIn(kErrors));

}  // namespace
}  // namespace calyxo::macros::apply
