/*
 * Runs the `skip_serializing_none` macro on small Rust items held as text and compares the result
 * with expected text or expected errors. Input and expectation pass through the same lexer and
 * printer, so spacing does not count. One table covers successful rewrites, another covers misuse
 * of `serialize_always`, where errors replace the item. The last test calls the step for a single
 * field directly, because token spans are not visible in printed text.
 */
#include "macros/skip_serializing_none/skip_serializing_none.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/dispatch.hpp"
#include "support/rust_text.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace syntax = calyxo::syntax;
using tokens::TokenStream;

// The item comes first here, the reverse of the macro's own order, so that the arguments can be
// left out.
TokenStream expand(std::string_view item, std::string_view args = "") {
  return calyxo::macros::skip_serializing_none::skip_serializing_none(lex_text(args), lex_text(item));
}

// Gives expected text the spacing of the printer; without this, a difference in whitespace alone
// would fail a comparison.
std::string printed(std::string_view text) { return tokens::to_string(lex_text(text)); }

constexpr const char* kSkip = R"(#[serde(skip_serializing_if = "Option::is_none")])";

// Must run before the text is lexed, since the placeholder is not Rust.
std::string with_skip(std::string text) {
  // Searches from the start after each replacement. The loop ends because the inserted attribute
  // does not itself contain `$SKIP`; the 5 is the length of that placeholder.
  for (std::size_t at; (at = text.find("$SKIP")) != std::string::npos;) text.replace(at, 5, kSkip);
  return text;
}

struct RewriteCase {
  const char* item;
  const char* expected;  // `$SKIP` stands for the appended annotation
};

// The type is judged by its outermost form. Parentheses are looked through, so `(Option<u8>)` gets
// the attribute, while `&'static Option<u8>` and `Box<Option<u8>>` do not. Fields of tuple structs
// and of enum variants follow the same rules as named ones.
TEST(SkipSerializingNone, RewritesOptionalFields) {
  const RewriteCase cases[] = {
      // Appended last, after doc comments and other attributes.
      {"struct S { /// doc\n #[a] pub a: Option<u8>, b: u8 }",
       "struct S { /// doc\n #[a] $SKIP pub a: Option<u8>, b: u8 }"},
      {"struct S { a: std::option::Option<u8>, b: ::core::option::Option<u8>, c: MyOption<u8> }",
       "struct S { $SKIP a: std::option::Option<u8>, $SKIP b: ::core::option::Option<u8>, c: MyOption<u8> }"},
      // serialize_always opts out and is consumed, however it is written.
      {"struct S { #[serialize_always] #[a] a: Option<u8>, #[b] #[serialize_always] #[serialize_always] b: Option<u8> }",
       "struct S { #[a] a: Option<u8>, #[b] b: Option<u8> }"},
      {"struct S { #[serialize_always(x)] a: Option<u8>, #[serialize_always = 1] b: Option<u8> }",
       "struct S { a: Option<u8>, b: Option<u8> }"},
      {"struct S { #[calyxo::serialize_always] a: Option<u8> }",
       "struct S { #[calyxo::serialize_always] $SKIP a: Option<u8> }"},
      // A field's own skip_serializing_if wins.
      {R"(struct S { #[serde(skip_serializing_if = "Option::is_some")] a: Option<u8>, #[serde(default, skip_serializing_if)] b: Option<u8> })",
       R"(struct S { #[serde(skip_serializing_if = "Option::is_some")] a: Option<u8>, #[serde(default, skip_serializing_if)] b: Option<u8> })"},
      // So does one inside `cfg_attr`, whatever the predicate.
      {R"(struct S { #[cfg_attr(all(), serde(skip_serializing_if = "f"))] a: Option<u8> })",
       R"(struct S { #[cfg_attr(all(), serde(skip_serializing_if = "f"))] a: Option<u8> })"},
      {R"(struct S { #[cfg_attr(a, cfg_attr(b, serde(default, skip_serializing_if = "f")))] a: Option<u8> })",
       R"(struct S { #[cfg_attr(a, cfg_attr(b, serde(default, skip_serializing_if = "f")))] a: Option<u8> })"},
      {R"(struct S { #[cfg_attr(all(), serde(default))] a: Option<u8> })",
       R"(struct S { #[cfg_attr(all(), serde(default))] $SKIP a: Option<u8> })"},
      // Raw spellings of `Option` and of the attributes are the same names.
      {"struct S { a: r#Option<u8>, #[r#serialize_always] b: Option<u8> }", "struct S { $SKIP a: r#Option<u8>, b: Option<u8> }"},
      {R"(struct S { #[r#serde(r#skip_serializing_if = "f")] a: Option<u8> })",
       R"(struct S { #[r#serde(r#skip_serializing_if = "f")] a: Option<u8> })"},
      // A qualified path is never the optional type.
      {"struct S { a: <Option<u8> as Tr>::Assoc }", "struct S { a: <Option<u8> as Tr>::Assoc }"},
      {"struct S(pub Option<u8>, u8, (Option<u8>));", "struct S($SKIP pub Option<u8>, u8, $SKIP (Option<u8>));"},
      {"#[derive(Serialize)] pub enum E<T> { A, B(Option<T>, T), C { #[serialize_always] c: Option<T>, d: Option<T> } }",
       "#[derive(Serialize)] pub enum E<T> { A, B($SKIP Option<T>, T), C { c: Option<T>, $SKIP d: Option<T> } }"},
      {"struct S { a: u8, b: &'static Option<u8>, c: Box<Option<u8>> }",
       "struct S { a: u8, b: &'static Option<u8>, c: Box<Option<u8>> }"},
      {"struct S {}", "struct S {}"},
      {"struct S;", "struct S;"},
      {"enum E { A, B }", "enum E { A, B }"},
  };
  for (const RewriteCase& c : cases) {
    const TokenStream out = expand(c.item);
    // Without a serde derive the macro also warns that it came too late.
    std::string expected = c.expected;
    // The decision rests on the exact text `derive(Serialize)` in the expected item, so a row with
    // another serde derive or another spelling would need a change here. The warning comes after
    // the item.
    if (expected.find("derive(Serialize)") == std::string::npos) expected += placement_warning("skip_serializing_none");
    EXPECT_EQ(tokens::to_string(out), printed(with_skip(expected))) << c.item;
  }
}

struct ErrorCase {
  const char* item;
  // Each entry is a message, then ` @ `, then a line and column in `item` or the word `call-site`.
  std::vector<std::string> expected;
};

const std::string kNotOption = "`serialize_always` may only be used on fields of type `Option`.";
// Has no final full stop because the ending depends on the field: a named field adds its name, as
// in ": `a`.", and a tuple field adds only the full stop. A raw name keeps its `r#`.
const std::string kConflict =
    "The attributes `serialize_always` and `serde(skip_serializing_if = \"...\")` cannot be used on the same field";

// Whether the attribute counts for the position depends on the failure. On a `u8` field it is
// still in place, so the error is at 2:3. In a conflict it has already been removed, so the field
// starts at the `#[serde(...)]` behind it, at column 23 on the same line. A bare
// `skip_serializing_if` without a value conflicts as well.
TEST(SkipSerializingNone, ReportsMisusedSerializeAlways) {
  const ErrorCase cases[] = {
      {"struct S {\n  #[serialize_always] a: u8,\n}", {kNotOption + " @ 2:3"}},
      {"struct S {\n  #[serialize_always] a: &Option<u8>,\n}", {kNotOption + " @ 2:3"}},
      // The span is that of the field as the step left it: a removed
      // serialize_always no longer counts.
      {"struct S {\n  #[serde(default, skip_serializing_if = \"f\")]\n  #[serialize_always]\n  a: Option<u8>,\n}",
       {kConflict + ": `a`. @ 2:3"}},
      {"struct S {\n  #[serialize_always]\n  #[serde(skip_serializing_if = \"f\")]\n  a: Option<u8>,\n}",
       {kConflict + ": `a`. @ 3:3"}},
      {"struct S {\n  #[serialize_always] #[serde(skip_serializing_if)] r#type: Option<u8>,\n}",
       {kConflict + ": `r#type`. @ 2:23"}},
      {"struct S(\n  #[serialize_always] #[serde(skip_serializing_if = \"f\")] Option<u8>,\n  u8,\n);",
       {kConflict + ". @ 2:23"}},
      // Every failure of the item, in source order.
      {"struct S {\n  /// doc\n  #[serialize_always] a: u8,\n  b: Option<u8>,\n  #[serialize_always] c: String,\n}",
       {kNotOption + " @ 2:3", kNotOption + " @ 5:3"}},
      {"enum E {\n  A(#[serialize_always] u8),\n  B,\n  C { #[serialize_always] #[serde(skip_serializing_if = \"f\")] c: Option<u8> },\n}",
       {kNotOption + " @ 2:5", kConflict + ": `c`. @ 4:27"}},
      {"union U { a: Option<u8> }", {"The attribute can only be applied to struct or enum definitions. @ call-site"}},
      {"fn f() {}", {"The attribute can only be applied to struct or enum definitions. @ call-site"}},
  };
  for (const ErrorCase& c : cases) {
    const TokenStream out = expand(c.item);
    // Nothing but the errors: the item is not emitted.
    EXPECT_EQ(compile_errors(c.item, out), c.expected) << c.item << "\n=> " << tokens::to_string(out);
  }
}

// The second argument text, `= = ;`, is not a list of options at all, so equal output shows that
// the arguments are not even parsed.
TEST(SkipSerializingNone, IgnoresArguments) {
  const char* item = "struct S { a: Option<u8> }";
  EXPECT_EQ(tokens::to_string(expand(item, "x = 1")), tokens::to_string(expand(item)));
  EXPECT_EQ(tokens::to_string(expand(item, "= = ;")), tokens::to_string(expand(item)));
}

// Everything the step writes carries the call-site span; the field's own
// tokens keep theirs.
TEST(SkipSerializingNone, AppendedAttributeIsAtCallSite) {
  syntax::PResult<syntax::Item> item = syntax::parse_item_struct(lex_text("struct S { #[a] x: Option<u8> }"));
  ASSERT_TRUE(item.ok());
  syntax::Field& field = item->fields.fields[0];
  // Works on the parsed field in place, which leaves the written attribute and the appended one
  // side by side for inspection.
  ASSERT_TRUE(calyxo::macros::skip_serializing_none::skip_serializing_none_add_attr_to_field(field).ok());
  // Stops the test unless exactly one attribute was added, as the lines below index the second
  // one.
  ASSERT_EQ(field.attrs.size(), 2u);
  EXPECT_NE(field.attrs[0].pound.span, tokens::kCallSite);
  const TokenStream added = syntax::to_tokens(field.attrs[1]);
  EXPECT_EQ(tokens::to_string(added), printed(kSkip));
  // A list of streams still to visit takes the place of recursion. It holds pointers into `added`,
  // which therefore has to stay alive and unchanged until the loop ends.
  std::vector<const TokenStream*> todo{&added};
  while (!todo.empty()) {
    const TokenStream* s = todo.back();
    todo.pop_back();
    for (const tokens::TokenTree& t : *s) {
      // Applies to group tokens as well as plain ones; the contents of a group are queued
      // afterwards, so nested tokens are reached too.
      EXPECT_EQ(t.span, tokens::kCallSite) << t.text;
      if (t.is_group()) todo.push_back(&t.contents());
    }
  }
}

}  // namespace
