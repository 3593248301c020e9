/*
 * Runs the `serde_as` macro on small Rust items held as text and compares the tokens it returns
 * with expected Rust text. Two levels are exercised: the step for one parsed field, where the
 * attributes beyond the existing ones are examined, and the whole macro, which takes argument
 * tokens and item tokens. Where adapter strings matter, output goes through `canonical_text`, so
 * that text inside string literals is compared by tokens too. Failing output goes through
 * `compile_errors`, which pairs each message with a position in the source text, in order. The
 * tests share constants and helpers but no mutable state, so they can run in any order.
 */
#include "macros/serde_as/serde_as.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatch.hpp"
#include "macros/common/crate_path.hpp"
#include "support/rust_text.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace diagnostics = calyxo::diagnostics;
namespace macros = calyxo::macros;
namespace syntax = calyxo::syntax;
using tokens::TokenStream;

// An attribute that holds only `no_default` counts as empty too, since it names no adapter.
constexpr const char* kEmpty =
    "An empty `serde_as` attribute on a field has no effect. You are missing an `as`, `serialize_as`, or "
    "`deserialize_as` parameter.";
// Direction does not matter for this conflict: a field with serde's `serialize_with` is refused
// even when its `serde_as` gives only `deserialize_as`.
constexpr const char* kCombineWith =
    "Cannot combine `serde_as` with serde's `with`, `deserialize_with`, or `serialize_with`.";
// This message takes precedence over the next one: a field with `as`, `deserialize_as` and
// `serialize_as` gets this one alone.
constexpr const char* kAsDeserializeAs =
    "Cannot combine `as` with `deserialize_as`. Use `serialize_as` to specify different serialization code.";
constexpr const char* kAsSerializeAs =
    "Cannot combine `as` with `serialize_as`. Use `deserialize_as` to specify different deserialization code.";
constexpr const char* kOnVariant = "serde_as attribute is not allowed on enum variants";

// Every string literal whose value lexes is replaced by the host's printing
// of those tokens, so adapter texts compare by tokens, not by whitespace.
TokenStream canonical(const TokenStream& in) {
  // The input is left untouched and a new stream is built, with one output token per input token.
  // Spans are carried over, so the result differs from the input only in the text of string
  // literals.
  TokenStream out;
  for (const tokens::TokenTree& t : in) {
    if (t.is_group()) {
      // Strings sit inside the parentheses of attributes, which are groups, so without this
      // recursion adapter texts would still be compared by whitespace.
      out.push_back(tokens::make_group(t.delim, canonical(t.contents()), t.span));
      continue;
    }
    // Stays empty for tokens that are not literals, and for literals such as numbers that have no
    // string value. These are copied as they are.
    std::optional<std::string> value;
    if (t.is_literal()) value = tokens::string_literal_value(t.text);
    syntax::LexResult lexed;
    if (value) lexed = syntax::lex(*value, 1);
    // The test of `value` must come along with the error test: without a value nothing was lexed,
    // and a number or identifier would be replaced by a string literal made from an untouched
    // result. Text that does not lex keeps its original literal.
    if (value && !lexed.error) {
      out.push_back(tokens::make_string_literal(tokens::to_string(lexed.tokens), t.span));
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// Both sides of a comparison have to pass through here. Example: a literal holding `As::<
// <Option<u8> as Tr>::Assoc>` and one holding the same tokens with other spacing end up as the
// same text.
std::string canonical_text(const TokenStream& s) { return tokens::to_string(canonical(s)); }
std::string canonical_text(std::string_view text) { return canonical_text(lex_text(text)); }

// Tokens (recursively) that do not carry the call-site span, as text.
std::string not_at_call_site(const TokenStream& s) {
  // A group with a foreign span is printed whole and its contents are then visited again, so the
  // same token can appear twice. The result is therefore useful only for comparison with the empty
  // string; the text just helps to locate an offending token.
  std::string out;
  for (const tokens::TokenTree& t : s) {
    if (t.span != tokens::kCallSite) out += tokens::to_string(t) + " ";
    if (t.is_group()) out += not_at_call_site(t.contents());
  }
  return out;
}

// Parses a complete struct because a field is read here as part of an item. Bad test input is
// recorded as a failure and gives an empty result instead of stopping the test, so a loop over a
// table can go on with its next row.
std::optional<syntax::Field> only_field(std::string_view item) {
  syntax::PResult<syntax::Item> s = syntax::parse_item_struct(lex_text(item));
  if (!s || s->fields.fields.size() != 1) {
    ADD_FAILURE() << "not a struct with one field: " << item;
    return std::nullopt;
  }
  // The field is moved out of the parse result, so the caller owns it and may let the step under
  // test modify it.
  return std::move(s->fields.fields[0]);
}

// The fallback to an empty path lets the calling test run on after a parse error; the recorded
// failure still makes that test fail.
syntax::Path path_of(std::string_view text) {
  syntax::PResult<syntax::Path> p = syntax::parse_path(lex_text(text));
  if (!p) ADD_FAILURE() << text << ": " << p.error().message;
  return p ? p.take() : syntax::Path{};
}

// The order is arguments first, item second, as in the macro itself. The result holds either the
// rewritten item or the errors that replace it, and the caller has to know which to expect.
TokenStream expand(std::string_view args, std::string_view item) {
  return macros::serde_as::serde_as(lex_text(args), lex_text(item));
}

// Holds the default crate path. With a `crate` option the path inside the derive changes as well,
// so tests of that option spell the attribute out instead of using this constant.
constexpr const char* kMarker = "#[derive(::calyxo::__private_consume_serde_as_attributes)]";

// ---- Field rewriting -------------------------------------------------------

struct AppendCase {
  const char* field;     // inside `struct S { ... }`
  const char* appended;  // the attributes the step appends, in order
};

// Each row is checked twice: the appended attributes must match in text and order, and their
// tokens must carry the call-site span. Example: `Vec<_>` on `Vec<u32>` yields one attribute whose
// adapter is `::calyxo::As::<Vec<::calyxo::Same>>`, since `_` is replaced at whatever depth it
// occurs in the type.
TEST(SerdeAsField, AppendsAnnotationsPerCombination) {
  const AppendCase cases[] = {
      // `as`: borrow (if due), default (if due), with.
      {R"(#[serde_as(as = "_")] a: u32)", R"(#[serde(with = "::calyxo::As::<::calyxo::Same>")])"},
      {R"(#[serde_as(as = "Vec<_>")] a: Vec<u32>)", R"(#[serde(with = "::calyxo::As::<Vec<::calyxo::Same>>")])"},
      {R"(#[serde_as(as = "Option<DisplayFromStr>")] b: Option<u32>)",
       R"(#[serde(default)] #[serde(with = "::calyxo::As::<Option<DisplayFromStr>>")])"},
      {R"(#[serde_as(as = "Vec<BorrowCow>")] a: Vec<Cow<'a, str>>)",
       R"(#[serde(borrow)] #[serde(with = "::calyxo::As::<Vec<BorrowCow>>")])"},
      {R"(#[serde_as(as = "Option<BorrowCow>")] a: Option<Cow<'a, str>>)",
       R"(#[serde(borrow)] #[serde(default)] #[serde(with = "::calyxo::As::<Option<BorrowCow>>")])"},
      // `deserialize_as`: the same, with `deserialize_with` and `::deserialize`.
      {R"(#[serde_as(deserialize_as = "Option<BorrowCow>")] a: Option<Cow<'a, str>>)",
       R"(#[serde(borrow)] #[serde(default)] #[serde(deserialize_with = "::calyxo::As::<Option<BorrowCow>>::deserialize")])"},
      {R"(#[serde_as(deserialize_as = "[_; 2]")] a: [u8; 2])",
       R"(#[serde(deserialize_with = "::calyxo::As::<[::calyxo::Same; 2]>::deserialize")])"},
      // `serialize_as`: never borrow or default.
      {R"(#[serde_as(serialize_as = "Option<BorrowCow>")] a: Option<Cow<'a, str>>)",
       R"(#[serde(serialize_with = "::calyxo::As::<Option<BorrowCow>>::serialize")])"},
      // Both directions: borrow and default from `deserialize_as` only.
      {R"(#[serde_as(deserialize_as = "Option<_>", serialize_as = "Option<_>")] f: Option<u8>)",
       R"(#[serde(default)] #[serde(deserialize_with = "::calyxo::As::<Option<::calyxo::Same>>::deserialize")] )"
       R"(#[serde(serialize_with = "::calyxo::As::<Option<::calyxo::Same>>::serialize")])"},
      {R"(#[serde_as(serialize_as = "Vec<BorrowCow>", deserialize_as = "Vec<BorrowCow>")] f: Vec<Cow<'a, str>>)",
       R"(#[serde(borrow)] #[serde(deserialize_with = "::calyxo::As::<Vec<BorrowCow>>::deserialize")] )"
       R"(#[serde(serialize_with = "::calyxo::As::<Vec<BorrowCow>>::serialize")])"},
      {R"(#[serde_as(deserialize_as = "DisplayFromStr", serialize_as = "Option<BorrowCow>")] f: Option<u8>)",
       R"(#[serde(deserialize_with = "::calyxo::As::<DisplayFromStr>::deserialize")] )"
       R"(#[serde(serialize_with = "::calyxo::As::<Option<BorrowCow>>::serialize")])"},
      // The options may be spread over several attributes.
      {R"(#[serde_as(serialize_as = "_")] #[doc = "x"] #[serde_as(deserialize_as = "_")] f: u8)",
       R"(#[serde(deserialize_with = "::calyxo::As::<::calyxo::Same>::deserialize")] )"
       R"(#[serde(serialize_with = "::calyxo::As::<::calyxo::Same>::serialize")])"},
  };
  for (const AppendCase& c : cases) {
    std::string item = std::string("struct S { ") + c.field + " }";
    std::optional<syntax::Field> field = only_field(item);
    if (!field) continue;
    // Has to be read before the step runs, because new attributes go to the end of this same
    // vector. The count then marks where the appended ones begin, even for rows that start with
    // several attributes.
    std::size_t before = field->attrs.size();
    diagnostics::Status st = macros::serde_as::serde_as_add_attr_to_field(*field, calyxo::macros::default_crate_path());
    // A failure here leaves the whole test, so later rows are not run. The message on the right is
    // evaluated only in that case, which is why it may read the error.
    ASSERT_TRUE(st) << c.field << ": " << st.error().diagnostics()[0].message;
    TokenStream appended;
    for (std::size_t i = before; i < field->attrs.size(); ++i) syntax::print(field->attrs[i], appended);
    EXPECT_EQ(canonical_text(appended), canonical_text(c.appended)) << c.field;
    // Checks the raw tokens, not the canonical ones, and descends into groups, so the string
    // literal with the adapter is covered along with the brackets around it.
    EXPECT_EQ(not_at_call_site(appended), "") << c.field;
  }
}

// Covers when `default` and `borrow` are left out as well as when they are added. Example:
// `Option<_>` on a field of type `u32` gets only `with`, because the field is not optional, while
// `NoneAsEmptyString` on `Option<String>` gets only `with`, because the adapter is not.
TEST(SerdeAsField, DefaultAndBorrowRules) {
  const AppendCase cases[] = {
      // default: needs both the transformation and the field spelled `Option`,
      // and neither `no_default` nor an own `default`.
      {R"(#[serde_as(as = "Option<DisplayFromStr>", no_default)] b: Option<u32>)",
       R"(#[serde(with = "::calyxo::As::<Option<DisplayFromStr>>")])"},
      {R"(#[serde(default)] #[serde_as(as = "Option<DisplayFromStr>")] b: Option<u32>)",
       R"(#[serde(with = "::calyxo::As::<Option<DisplayFromStr>>")])"},
      {R"(#[serde_as(as = "Option<DisplayFromStr>")] #[serde(rename = "x", default = "make")] b: Option<u32>)",
       R"(#[serde(with = "::calyxo::As::<Option<DisplayFromStr>>")])"},
      {R"(#[serde_as(as = "NoneAsEmptyString")] c: Option<String>)",
       R"(#[serde(with = "::calyxo::As::<NoneAsEmptyString>")])"},
      {R"(#[serde_as(as = "Option<_>")] d: u32)", R"(#[serde(with = "::calyxo::As::<Option<::calyxo::Same>>")])"},
      {R"(#[serde_as(as = "std::option::Option<_>")] e: ::core::option::Option<u8>)",
       R"(#[serde(default)] #[serde(with = "::calyxo::As::<std::option::Option<::calyxo::Same>>")])"},
      {R"(#[serde_as(as = "Option<_>")] e: MyOption<u8>)",
       R"(#[serde(with = "::calyxo::As::<Option<::calyxo::Same>>")])"},
      // borrow: `BorrowCow` in a searched position, and no own `borrow`.
      {R"(#[serde(borrow)] #[serde_as(as = "Vec<BorrowCow>")] a: Vec<Cow<'a, str>>)",
       R"(#[serde(with = "::calyxo::As::<Vec<BorrowCow>>")])"},
      {R"(#[serde_as(as = "Vec<BorrowCow>")] #[serde(borrow = "'a")] a: Vec<Cow<'a, str>>)",
       R"(#[serde(with = "::calyxo::As::<Vec<BorrowCow>>")])"},
      {R"#(#[serde_as(as = "(u8, calyxo::BorrowCow)")] a: (u8, Cow<'a, str>))#",
       R"(#[serde(borrow)] #[serde(with = "::calyxo::As::<(u8, calyxo::BorrowCow)>")])"},
      {R"(#[serde_as(as = "Box<dyn Tr<BorrowCow>>")] a: X)",
       R"(#[serde(with = "::calyxo::As::<Box<dyn Tr<BorrowCow>>>")])"},
      {R"(#[serde_as(as = "Cow<'a, str>")] a: Cow<'a, str>)", R"(#[serde(with = "::calyxo::As::<Cow<'a, str>>")])"},
      // Keys inside `cfg_attr` count as the field's own, whatever the predicate.
      {R"(#[cfg_attr(all(), serde(default))] #[serde_as(as = "Option<_>")] b: Option<u32>)",
       R"(#[serde(with = "::calyxo::As::<Option<::calyxo::Same>>")])"},
      {R"(#[cfg_attr(x, cfg_attr(y, serde(borrow = "'a")))] #[serde_as(as = "BorrowCow")] a: Cow<'a, str>)",
       R"(#[serde(with = "::calyxo::As::<BorrowCow>")])"},
      {R"(#[cfg_attr(x, serde(rename = "default"))] #[serde_as(as = "Option<_>")] b: Option<u32>)",
       R"(#[serde(default)] #[serde(with = "::calyxo::As::<Option<::calyxo::Same>>")])"},
      // Raw spellings: `r#BorrowCow` and `r#Option` are the same names.
      {R"(#[serde_as(as = "r#Option<r#BorrowCow>")] a: r#Option<Cow<'a, str>>)",
       R"(#[serde(borrow)] #[serde(default)] #[serde(with = "::calyxo::As::<r#Option<r#BorrowCow>>")])"},
      {R"(#[r#serde(r#default, r#borrow)] #[serde_as(as = "Option<BorrowCow>")] a: Option<Cow<'a, str>>)",
       R"(#[serde(with = "::calyxo::As::<Option<BorrowCow>>")])"},
      // A qualified path is never the optional type.
      {R"(#[serde_as(as = "<Option<u8> as Tr>::Assoc")] a: <Option<u8> as Tr>::Assoc)",
       R"(#[serde(with = "::calyxo::As::< <Option<u8> as Tr>::Assoc>")])"},
      // Other serde keys do not conflict.
      {R"(#[serde_as(r#as = "_")] #[serde(rename = "n", skip_serializing_if = "f")] a: u8)",
       R"(#[serde(with = "::calyxo::As::<::calyxo::Same>")])"},
  };
  for (const AppendCase& c : cases) {
    std::string item = std::string("struct S { ") + c.field + " }";
    std::optional<syntax::Field> field = only_field(item);
    if (!field) continue;
    std::size_t before = field->attrs.size();
    diagnostics::Status st = macros::serde_as::serde_as_add_attr_to_field(*field, calyxo::macros::default_crate_path());
    ASSERT_TRUE(st) << c.field << ": " << st.error().diagnostics()[0].message;
    TokenStream appended;
    // Starts at the old count, so a `default` or `borrow` that the row itself wrote is not
    // mistaken for an appended one.
    for (std::size_t i = before; i < field->attrs.size(); ++i) syntax::print(field->attrs[i], appended);
    EXPECT_EQ(canonical_text(appended), canonical_text(c.appended)) << c.field;
  }
}

// Only the plain one-segment name `serde_as` is recognised; a leading `::`, a crate prefix or a
// further segment makes it a different attribute. The row with `with` given twice must succeed,
// which shows that serde's own attributes are not read unless the field has a `serde_as`.
TEST(SerdeAsField, FieldsWithoutSerdeAsAttributeStayUnchanged) {
  const char* fields[] = {
      "a: Option<u8>",
      R"(#[serde(with = "m")] a: u8)",
      R"(#[serde(with = "m", with = "n")] a: u8)",  // not even read
      R"(#[calyxo::serde_as(as = "X")] a: u8)",
      R"(#[::serde_as(as = "X")] a: u8)",
      R"(#[serde_as::x(as = "X")] a: u8)",
  };
  for (const char* f : fields) {
    std::string item = std::string("struct S { ") + f + " }";
    std::optional<syntax::Field> field = only_field(item);
    if (!field) continue;
    diagnostics::Status st = macros::serde_as::serde_as_add_attr_to_field(*field, calyxo::macros::default_crate_path());
    EXPECT_TRUE(st) << f;
    // Success alone would not show that nothing was added, so the whole field is printed and
    // compared with the text it was parsed from.
    EXPECT_EQ(tokens::to_string(syntax::to_tokens(*field)), tokens::to_string(lex_text(f))) << f;
  }
}

// `as` is a Rust keyword, so the key is rewritten to the raw identifier `r#as`. Both fields here
// are made to fail on purpose, which shows that the rewriting happens before the options are
// judged and remains in the field after an error.
TEST(SerdeAsField, RespellsTopLevelAsInPlace) {
  const char* text = R"(struct S { #[serde_as(as = "X", no_default)] #[serde_as(serialize_as = "as")] a: u8 })";
  std::optional<syntax::Field> field = only_field(text);
  ASSERT_TRUE(field);
  ASSERT_FALSE(macros::serde_as::serde_as_add_attr_to_field(*field, calyxo::macros::default_crate_path()));  // as + serialize_as
  // The attributes stay where they are; only the key is respelled, keeping
  // its span. A string literal's text is not a key.
  EXPECT_EQ(tokens::to_string(syntax::to_tokens(field->attrs[0])), R"(#[serde_as(r#as = "X", no_default)])");
  EXPECT_EQ(tokens::to_string(syntax::to_tokens(field->attrs[1])), R"(#[serde_as(serialize_as = "as")])");
  // The first token inside the parentheses of the first attribute, that is, the key `as` itself.
  const tokens::TokenTree& key = field->attrs[0].list()->contents()[0];
  EXPECT_TRUE(key.raw);
  // The position is still that of the written `as`: `struct S { ` takes 11 columns and
  // `#[serde_as(` another 11, so the key starts at column 23. Errors about this option can thus
  // point into the user's source.
  EXPECT_EQ(line_col(text, key.span), "1:23");

  // `as` nested in a group is not a key of the list and stays as written.
  std::optional<syntax::Field> nested = only_field(R"(struct S { #[serde_as(x(as), as = "X")] a: u8 })");
  ASSERT_TRUE(nested);
  ASSERT_FALSE(macros::serde_as::serde_as_add_attr_to_field(*nested, calyxo::macros::default_crate_path()));  // unknown key `x`
  EXPECT_EQ(tokens::to_string(syntax::to_tokens(nested->attrs[0])), R"(#[serde_as(x(as), r#as = "X")])");
}

// The path is used exactly as given, with no `::` put in front, and stands before both `As` and
// `Same`. In `(_, [_; 1])` the two placeholders are replaced separately, one in the tuple and one
// in the array within it.
TEST(SerdeAsField, UsesTheGivenCratePath) {
  std::optional<syntax::Field> field = only_field(
      R"#(struct S { #[serde_as(deserialize_as = "Option<_>", serialize_as = "(_, [_; 1])")] a: Option<u8> })#");
  ASSERT_TRUE(field);
  std::size_t before = field->attrs.size();
  ASSERT_TRUE(macros::serde_as::serde_as_add_attr_to_field(*field, path_of("crate::x")));
  TokenStream appended;
  for (std::size_t i = before; i < field->attrs.size(); ++i) syntax::print(field->attrs[i], appended);
  // The first attribute is `default`, due because `deserialize_as` and the field are both
  // optional. The order is fixed: deserializing attributes come before the serializing one,
  // although the options could be written the other way round.
  EXPECT_EQ(
      canonical_text(appended),
      canonical_text(
          R"(#[serde(default)] #[serde(deserialize_with = "crate::x::As::<Option<crate::x::Same>>::deserialize")] )"
          R"(#[serde(serialize_with = "crate::x::As::<(crate::x::Same, [crate::x::Same; 1])>::serialize")])"));
}

// ---- Through the macro: placement of failures, options, crate path ---------

struct ErrorCase {
  const char* args;
  // Positions in `errors` are counted in this text, with lines and columns starting at 1, so a
  // change to its spacing or line breaks shifts the expected numbers.
  const char* item;
  std::vector<std::string> errors;  // "message @ line:col"
};

// Requires that the macro output consists of errors and nothing else, and that they come in the
// listed order.
void expect_errors(const ErrorCase& c) {
  TokenStream out = expand(c.args, c.item);
  std::vector<std::string> got = compile_errors(c.item, out);
  // An empty list together with nonempty output means that something other than errors was
  // emitted. Printing that output says more than a comparison with an empty list would. Empty
  // output falls through and fails below if errors were expected.
  if (got.empty() && !out.empty()) {
    ADD_FAILURE() << "not only compile errors: " << tokens::to_string(out) << "\nfor " << c.item;
    return;
  }
  EXPECT_EQ(got, c.errors) << "args: " << c.args << "\nitem: " << c.item;
}

// Builds the form used by `compile_errors`; `where` is either a line and column or the word
// `call-site`.
std::string at(const char* message, const char* where) { return std::string(message) + " @ " + where; }

TEST(SerdeAs, ConflictsArePlacedAtTheFieldOrAtTheCallSite) {
  const ErrorCase cases[] = {
      {"", "struct S {\n  #[serde_as] a: u8,\n}", {at(kEmpty, "2:3")}},
      {"", "struct S {\n  #[serde_as()] a: u8,\n}", {at(kEmpty, "2:3")}},
      {"", "struct S {\n  /// doc\n  #[serde_as(no_default)] a: Option<u8>,\n}", {at(kEmpty, "2:3")}},
      {"", "struct S {\n  pub a: u8,\n  #[serde(with = \"m\")] #[serde_as(no_default)] b: u8,\n}", {at(kEmpty, "3:3")}},
      {"", "struct S {\n  #[serde_as(as = \"X\")] #[serde(with = \"m\")] a: u8,\n}", {at(kCombineWith, "2:3")}},
      // A `with` that only some configurations have conflicts as well.
      {"",
       "struct S {\n  #[serde_as(as = \"X\")] #[cfg_attr(feature = \"f\", serde(with = \"m\"))] a: u8,\n}",
       {at(kCombineWith, "2:3")}},
      {"",
       "struct S {\n  #[cfg_attr(a, cfg_attr(b, serde(serialize_with = \"m\")))]\n  #[serde_as(deserialize_as = \"X\")] "
       "a: u8,\n}",
       {at(kCombineWith, "2:3")}},
      {"",
       "struct S {\n  #[serde(serialize_with = \"m\")]\n  #[serde_as(deserialize_as = \"X\")] a: u8,\n}",
       {at(kCombineWith, "2:3")}},
      {"", "struct S {\n  #[serde_as(as = \"X\", deserialize_as = \"Y\")] a: u8,\n}", {at(kAsDeserializeAs, "2:3")}},
      {"", "struct S {\n  #[serde_as(as = \"X\", serialize_as = \"Z\")] a: u8,\n}", {at(kAsSerializeAs, "2:3")}},
      // Only the deserialize_as rule when all three are given.
      {"",
       "struct S {\n  #[serde_as(as = \"X\", deserialize_as = \"Y\", serialize_as = \"Z\")] a: u8,\n}",
       {at(kAsDeserializeAs, "2:3")}},
      // Two failures of one field have no place: the call site.
      {"",
       "struct S {\n  #[serde_as(as = \"X\", serialize_as = \"Z\")] #[serde(with = \"m\")] a: u8,\n}",
       {at(kCombineWith, "call-site"), at(kAsSerializeAs, "call-site")}},
      {"",
       "struct S {\n  #[serde(deserialize_with = \"m\")]\n  #[serde_as(as = \"X\", deserialize_as = \"Y\")] a: u8,\n}",
       {at(kCombineWith, "call-site"), at(kAsDeserializeAs, "call-site")}},
      // Every field is checked; each single failure at its own field.
      {"",
       "struct S(\n  #[serde_as] u8,\n  #[serde_as(as = \"_\")] u8,\n  #[serde_as(as = \"X\", serialize_as = \"Y\")] "
       "pub u8,\n);",
       {at(kEmpty, "2:3"), at(kAsSerializeAs, "4:3")}},
      {"",
       "enum E {\n  A { #[serde_as] a: u8 },\n  B(u8, #[serde_as(as = \"A\", serialize_as = \"B\")] #[serde(with = "
       "\"m\")] u8),\n}",
       {at(kEmpty, "2:7"), at(kCombineWith, "call-site"), at(kAsSerializeAs, "call-site")}},
  };
  for (const ErrorCase& c : cases) expect_errors(c);
}

// These errors come from reading the options, so they point at the offending token and not at the
// start of the field. In the first row the second `as` stands at column 36, and the message says
// `r#as` because the key was respelled before it was read. Reading goes on after an unknown key,
// so one list can yield several errors.
TEST(SerdeAs, FieldOptionErrorsKeepTheReadersSpans) {
  const ErrorCase cases[] = {
      {"",
       "struct S {\n  #[serde_as(as = \"A\")] #[serde_as(as = \"B\")] a: u8,\n}",
       {"Duplicate field `r#as` @ 2:36"}},
      {"",
       "struct S {\n  #[serde_as(serialise_as = \"X\")] a: u8,\n}",
       {"Unknown field: `serialise_as`. Did you mean `serialize_as`? @ 2:14"}},
      {"",
       "struct S {\n  #[serde_as(default, with = \"x\")] a: u8,\n}",
       {"Unknown field: `default`. Did you mean `no_default`? @ 2:14", "Unknown field: `with` @ 2:23"}},
      {"", "struct S {\n  #[serde_as(as = \"Vec<\")] a: u8,\n}", {"Unknown literal value `Vec<` @ 2:19"}},
      {"",
       "struct S {\n  #[serde_as = \"x\"] a: u8,\n}",
       {"Name-value arguments are not supported. Use #[serde_as(...)] @ 2:5"}},
      // serde's own attributes are read only after serde_as's succeeded.
      {"", "struct S {\n  #[serde_as(bogus)] #[serde(with = 1)] a: u8,\n}", {"Unknown field: `bogus` @ 2:14"}},
      {"",
       "struct S {\n  #[serde_as(as = \"X\")] #[serde(with = \"a\")] #[serde(with = \"b\")] a: u8,\n}",
       {"Duplicate field `with` @ 2:54"}},
      {"", "struct S {\n  #[serde_as(as = \"X\")] #[serde(default = 1)] a: u8,\n}", {"Unexpected type `int` @ 2:43"}},
  };
  for (const ErrorCase& c : cases) expect_errors(c);
}

// Checks that an error in the macro's arguments ends the expansion before the item is looked at.
// Several bad arguments are reported together, as in the row where both `crate` and `schemars`
// have unusable values.
TEST(SerdeAs, ContainerOptionErrorsDropTheItem) {
  // The arguments are read first: faults of the item are not reported.
  const char* bad_item = "struct S {\n  #[serde_as] a: u8,\n}";
  struct Case {
    const char* args;
    std::vector<std::string> errors;  // spans in `args`
  };
  const Case cases[] = {
      {R"(crat = "x")", {"Unknown field: `crat`. Did you mean `crate`? @ 1:1"}},
      {"schema = true", {"Unknown field: `schema`. Did you mean `schemars`? @ 1:1"}},
      {"unknown = 1", {"Unknown field: `unknown` @ 1:1"}},
      {"= x", {"expected identifier or literal @ 1:1"}},
      {R"(crate = "a::b", crate = "c")", {"Duplicate field `crate` @ 1:17"}},
      {R"(crate = "a b", schemars = "no")", {"Unknown literal value `a b` @ 1:9", "Unknown literal value `no` @ 1:27"}},
      {"crate = 5", {"Unexpected type `int` @ 1:9"}},
      {"schemars = 'y'", {"Unexpected type `char` @ 1:12"}},
  };
  for (const Case& c : cases) {
    // Calls the macro directly instead of using `expect_errors`, which resolves positions in the
    // item. Here they must be resolved in the arguments: in `crate = "a b"` the value starts at
    // column 9, so its error is at 1:9.
    TokenStream out = macros::serde_as::serde_as(lex_text(c.args), lex_text(bad_item));
    EXPECT_EQ(compile_errors(c.args, out), c.errors) << c.args;
  }
}

// The place is the attribute itself, not the variant: after `#[doc = "b"]` the annotation starts
// at column 16. What the attribute contains does not matter, so the bare, list and name-value
// forms give the same message. The path forms on `D` are not recognised and yield nothing.
TEST(SerdeAs, RejectsSerdeAsOnEnumVariants) {
  const ErrorCase cases[] = {
      {"",
       "enum E {\n  #[serde_as] A,\n  #[doc = \"b\"] #[serde_as(as = \"X\")] B(u8),\n  #[serde_as = \"x\"] C,\n"
       "  #[calyxo::serde_as] #[::serde_as] D,\n}",
       {at(kOnVariant, "2:3"), at(kOnVariant, "3:16"), at(kOnVariant, "4:3")}},
      // Variant attributes first, then field failures.
      {"", "enum E {\n  A(#[serde_as] u8),\n  #[serde_as] B,\n}", {at(kOnVariant, "3:3"), at(kEmpty, "2:5")}},
  };
  for (const ErrorCase& c : cases) expect_errors(c);
}

// Covers the complete output: the marker after the existing derive, the rewritten fields and the
// checking item behind the struct. Field `b` has no annotation, so it gets neither attributes nor
// a check, although it is optional.
TEST(SerdeAs, RewritesTheWholeItem) {
  const char* item = R"(#[derive(Serialize)] struct S<'a> { #[serde_as(as = "Vec<_>")] a: Vec<u8>, b: Option<u8>, )"
                     R"(#[serde_as(as = "Option<BorrowCow>")] c: Option<Cow<'a, str>> })";
  // The `where` clause holds one bound for each of the two annotated fields, pairing adapter and
  // field type. In it `_` becomes `__S` and the lifetime `'a` becomes `'static`, since the
  // function declares no lifetimes of its own.
  std::string expected =
      std::string(R"(#[derive(Serialize)] )") + kMarker +
      R"( struct S<'a> { #[serde_as(r#as = "Vec<_>")] #[serde(with = "::calyxo::As::<Vec<::calyxo::Same>>")] a: Vec<u8>, )"
      R"(b: Option<u8>, #[serde_as(r#as = "Option<BorrowCow>")] #[serde(borrow)] #[serde(default)] )"
      R"(#[serde(with = "::calyxo::As::<Option<BorrowCow>>")] c: Option<Cow<'a, str>> })"
      // The derive serializes: the adapters' checks follow the item.
      R"( const _: () = { use ::calyxo::SerializeAs as __s; use ::calyxo::Same as __S; )"
      R"(fn __calyxo_check() where Vec<__S>: __s<Vec<u8>>, Option<BorrowCow>: __s<Option<Cow<'static, str>>>, {} };)";
  EXPECT_EQ(canonical_text(expand("", item)), canonical_text(expected));

  // Without any serde_as field attribute only the marker is added (and,
  // without a serde derive, the warning that the macro came too late).
  EXPECT_EQ(tokens::to_string(expand("", "#[derive(Serialize)] struct S { #[serde(with = \"m\")] a: u8 } ")),
            tokens::to_string(lex_text("#[derive(Serialize)] " + std::string(kMarker) +
                                       " struct S { #[serde(with = \"m\")] a: u8 }")));
  EXPECT_EQ(tokens::to_string(expand("", "enum E { A, B }")),
            tokens::to_string(lex_text(std::string(kMarker) + " enum E { A, B }" + placement_warning("serde_as"))));
  // The source text may be empty because a call-site error has no position to look up. For a union
  // the error replaces the item.
  EXPECT_EQ(compile_errors("", expand("", "union U { a: u8 }")),
            std::vector<std::string>{"The attribute can only be applied to struct or enum definitions. @ call-site"});
}

// The given path has to show up in the derive, in the strings of the field attributes and in the
// `use` lines of the check. If one of them kept the default path, the generated code would refer
// to two different crates.
TEST(SerdeAs, CrateOptionReachesEveryGeneratedPath) {
  const char* item = R"(#[derive(Deserialize)] enum E { A(#[serde_as(as = "Vec<_>")] Vec<u8>), )"
                     R"(B { #[serde_as(deserialize_as = "Option<_>", serialize_as = "[_; 2]")] b: Option<u8> } })";
  // Only `Deserialize` is derived, so the bounds use `__d` with a `'static` lifetime. For field
  // `b` the check takes `Option<__S>` from `deserialize_as`, while the attribute for
  // `serialize_as` is still generated.
  const char* expected =
      R"(#[derive(Deserialize)] #[derive(::other::calyxo::__private_consume_serde_as_attributes)] enum E { )"
      R"(A(#[serde_as(r#as = "Vec<_>")] #[serde(with = "::other::calyxo::As::<Vec<::other::calyxo::Same>>")] Vec<u8>), )"
      R"(B { #[serde_as(deserialize_as = "Option<_>", serialize_as = "[_; 2]")] #[serde(default)] )"
      R"(#[serde(deserialize_with = "::other::calyxo::As::<Option<::other::calyxo::Same>>::deserialize")] )"
      R"(#[serde(serialize_with = "::other::calyxo::As::<[::other::calyxo::Same; 2]>::serialize")] b: Option<u8> } })"
      // Only deserializing is derived: `serialize_as` is not checked.
      R"( const _: () = { use ::other::calyxo::DeserializeAs as __d; use ::other::calyxo::Same as __S; )"
      R"(fn __calyxo_check() where Vec<__S>: __d<'static, Vec<u8>>, Option<__S>: __d<'static, Option<u8>>, {} };)";
  EXPECT_EQ(canonical_text(expand(R"(crate = "::other::calyxo")", item)), canonical_text(expected));
  // Unquoted, the path is the same.
  EXPECT_EQ(canonical_text(expand("crate = ::other::calyxo", item)), canonical_text(expected));
}

// The option is accepted bare, as a boolean and as a string, with or without a trailing comma, and
// the output has to be the same as without it.
TEST(SerdeAs, SchemarsChangesNothing) {
  const char* item =
      R"(struct S { #[serde_as(as = "Option<_>")] a: Option<u8>, #[serde_as(as = "BorrowCow")] b: Cow<'a, str> })";
  std::string plain = tokens::to_string(expand("", item));
  // Makes sure that the reference output is a real expansion. Otherwise two runs that failed with
  // the same error would compare as equal and the test would pass.
  ASSERT_NE(plain.find("__private_consume_serde_as_attributes"), std::string::npos) << plain;
  for (const char* args : {"schemars", "schemars = true", "schemars = false", R"(schemars = "true",)"}) {
    EXPECT_EQ(tokens::to_string(expand(args, item)), plain) << args;
  }
}

}  // namespace

namespace {

// `serde_as` inside a field's `cfg_attr`: rewritten in place, the serde
// attributes it stands for added under the same predicate, right after it.
TEST(SerdeAsConditional, RewritesUnderTheSamePredicate) {
  // `field` is the input and `expected` is the same field afterwards, with the respelled keys.
  // Both are lexed before the comparison, so the line breaks inside the raw strings have no
  // effect.
  struct Case {
    const char* field;
    const char* expected;
  };
  // The new entries go directly behind the `serde_as` entry, ahead of what followed it: in the
  // nested row, `serde(borrow)` and `serde(deserialize_with = ...)` come before the existing
  // `serde(rename = "x")`. With nested predicates they stay in the innermost `cfg_attr`.
  const Case cases[] = {
      {R"(#[cfg_attr(test, serde_as(as = "Option<_>"))] a: Option<u8>)",
       R"(#[cfg_attr(test, serde_as(r#as = "Option<_>"), serde(default),
            serde(with = "::calyxo::As::<Option<::calyxo::Same>>"))] a: Option<u8>)"},
      {R"(#[cfg_attr(a, cfg_attr(b, serde_as(deserialize_as = "Vec<BorrowCow>"), serde(rename = "x")))]
          a: Vec<Cow<'a, str>>)",
       R"(#[cfg_attr(a, cfg_attr(b, serde_as(deserialize_as = "Vec<BorrowCow>"), serde(borrow),
            serde(deserialize_with = "::calyxo::As::<Vec<BorrowCow>>::deserialize"), serde(rename = "x")))]
          a: Vec<Cow<'a, str>>)"},
      // Beside a written annotation, each keeps to its own.
      {R"(#[cfg_attr(x, serde_as(deserialize_as = "_"))] #[serde_as(serialize_as = "_")] a: u8)",
       R"(#[cfg_attr(x, serde_as(deserialize_as = "_"),
            serde(deserialize_with = "::calyxo::As::<::calyxo::Same>::deserialize"))]
          #[serde_as(serialize_as = "_")] #[serde(serialize_with = "::calyxo::As::<::calyxo::Same>::serialize")] a: u8)"},
      // A `cfg_attr` without `serde_as` is left as it is.
      {R"(#[cfg_attr(serde_as, serde(default))] a: u8)", R"(#[cfg_attr(serde_as, serde(default))] a: u8)"},
  };
  for (const Case& c : cases) {
    // Deserializing only: the written `serialize_as` has nothing to check.
    const std::string item = std::string("#[derive(Deserialize)] struct S { ") + c.field + " }";
    // The expected text ends with the struct: no checking item follows, although the conditional
    // annotations have a deserializing side and `Deserialize` is derived.
    const std::string expected = std::string("#[derive(Deserialize)] ") + kMarker + " struct S { " + c.expected + " }";
    EXPECT_EQ(canonical_text(expand("", item)), canonical_text(expected)) << c.field;
  }
}

// Conflicts are placed at the start of the field, as for a plain annotation, even when only one
// side of the conflict is conditional. Option errors point inside the `cfg_attr`: `bogus` is at
// column 26, behind `#[cfg_attr(x, serde_as(`.
TEST(SerdeAsConditional, ReportsLikeAWrittenAnnotation) {
  const ErrorCase cases[] = {
      {"", "struct S {\n  #[cfg_attr(x, serde_as)] a: u8,\n}", {at(kEmpty, "2:3")}},
      {"",
       "struct S {\n  #[cfg_attr(x, serde_as(as = \"X\"))] #[serde(with = \"m\")] a: u8,\n}",
       {at(kCombineWith, "2:3")}},
      {"", "struct S {\n  #[cfg_attr(x, serde_as(bogus = 1))] a: u8,\n}", {"Unknown field: `bogus` @ 2:26"}},
      {"",
       "struct S {\n  #[cfg_attr(x, serde_as = \"x\")] a: u8,\n}",
       {"Name-value arguments are not supported. Use #[serde_as(...)] @ 2:17"}},
  };
  for (const ErrorCase& c : cases) expect_errors(c);
}

}  // namespace
