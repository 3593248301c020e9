/*
 * Drives the two field walkers with small step functions and compares either the printed item or
 * the list of diagnostics. A walker parses the item, calls the step on its fields in source order,
 * gathers the failures and prints the edited item if there were none. The accumulating walker also
 * refuses `serde_as` on enum variants and appends a derive attribute under the given crate path.
 * Steps return errors without a position in most tests, so the positions checked are those the
 * walker adds.
 */
#include "macros/common/walkers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macros/serde_as/serde_as.hpp"
#include "support/rust_text.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace {

using calyxo::diagnostics::MacroError;
using calyxo::diagnostics::Result;
using calyxo::diagnostics::Status;
using calyxo::macros::apply_function_to_struct_and_enum_fields;
using calyxo::macros::apply_function_to_struct_and_enum_fields_accumulating;
using calyxo::tokens::TokenStream;
namespace syntax = calyxo::syntax;
namespace tokens = calyxo::tokens;

// Each diagnostic as "message @ line:col" ("@ none" without a span).
std::vector<std::string> diagnostics(std::string_view text, const MacroError& e) {
  std::vector<std::string> out;
  for (const auto& d : e.diagnostics()) {
    // The first half of the span pair gives the position. "none" means that the diagnostic has no
    // span, which differs from "call-site", a span that points at no place in the text.
    out.push_back(d.message + " @ " + (d.span ? line_col(text, d.span->first) : std::string("none")));
  }
  return out;
}

// Normalizes expected text through the same lexer and printer as the walker's output, so spacing
// and line breaks do not matter.
std::string printed(std::string_view text) { return tokens::to_string(lex_text(text)); }

// A tuple field has no name and gives "_", which can never start with `bad`; such a field can fail
// by its type alone.
std::string field_name(const syntax::Field& f) { return f.ident ? f.ident->text : "_"; }

// Fails every field whose name or type starts with `bad`; records visits.
struct FailBad {
  // A pointer, so that copies of the functor still record into the test's own vector, and so that
  // the const call operator can write to it. The vector must outlive the walk.
  std::vector<std::string>* visited;
  Status operator()(syntax::Field& f) const {
    std::string ty = tokens::to_string(syntax::to_tokens(f.ty));
    // Recorded before the check, so failing fields are listed as well and the error message can
    // take its name from the last entry. Tuple fields are listed by their type.
    visited->push_back(f.ident ? f.ident->text : ty);
    // rfind with position 0 can match at the start only, which makes it a prefix test.
    if (field_name(f).rfind("bad", 0) == 0 || ty.rfind("Bad", 0) == 0)
      return MacroError::from_message("bad " + visited->back());
    return calyxo::diagnostics::ok_status();
  }
};

// The failure sits at the field's first token: attribute `#` (doc comments
// included), else visibility, else name, else type.
TEST(Walker, PlacesFailureAtFirstTokenOfField) {
  struct Case {
    const char* item;
    const char* expected;
  };
  const Case cases[] = {
      {"struct S {\n  #[a] pub bad: u8,\n}", "bad bad @ 2:3"},
      {"struct S {\n  /// doc\n  #[a] bad: u8,\n}", "bad bad @ 2:3"},
      {"struct S {\n  pub(crate) bad: u8,\n}", "bad bad @ 2:3"},
      {"struct S {\n  bad: u8,\n}", "bad bad @ 2:3"},
      {"struct S(u8,\n  Bad);", "bad Bad @ 2:3"},
      {"struct S(u8, pub Bad);", "bad Bad @ 1:14"},
      {"enum E {\n  A,\n  B(#[x] Bad),\n}", "bad Bad @ 3:5"},
      {"enum E { A { x: u8, bad: u8 } }", "bad bad @ 1:21"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> visited;
    Result<TokenStream> r = apply_function_to_struct_and_enum_fields(lex_text(c.item), FailBad{&visited});
    ASSERT_FALSE(r.ok()) << c.item;
    EXPECT_EQ(diagnostics(c.item, r.error()), std::vector<std::string>{c.expected}) << c.item;
  }
}

// The field is looked at after the step ran: removed attributes no longer
// count, in both walkers.
TEST(Walker, PlacesFailureAfterTheStepEdits) {
  const std::string text = "struct S {\n  #[a] #[b]\n  pub x: u8,\n  #[c] y: u8,\n}";
  auto drop_attrs = [](syntax::Field& f) -> Status {
    f.attrs.clear();
    return MacroError::from_message("m");
  };
  Result<TokenStream> r = apply_function_to_struct_and_enum_fields(lex_text(text), drop_attrs);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(diagnostics(text, r.error()), (std::vector<std::string>{"m @ 3:3", "m @ 4:8"}));

  auto drop_first = [](syntax::Field& f) -> Status {
    f.attrs.erase(f.attrs.begin());
    return MacroError::from_message("m");
  };
  Result<TokenStream> acc = apply_function_to_struct_and_enum_fields_accumulating(
      lex_text(text), *syntax::parse_path(lex_text("::c")), drop_first);
  ASSERT_FALSE(acc.ok());
  EXPECT_EQ(diagnostics(text, acc.error()), (std::vector<std::string>{"m @ 2:8", "m @ 4:8"}));
}

TEST(Walker, VisitsEveryFieldAndReportsAllFailuresInOrder) {
  const std::string text =
      "enum E {\n"
      "  A(Bad1, u8, Bad2),\n"
      "  B,\n"
      "  C { ok: u8, bad3: u8 },\n"
      "  D(Bad4),\n"
      "}";
  std::vector<std::string> visited;
  Result<TokenStream> r = apply_function_to_struct_and_enum_fields(lex_text(text), FailBad{&visited});
  ASSERT_FALSE(r.ok());
  // A failure does not end the walk: `u8` follows the failing `Bad1`, and the later variants are
  // reached too. Variant `B` has no fields and adds nothing.
  EXPECT_EQ(visited, (std::vector<std::string>{"Bad1", "u8", "Bad2", "ok", "bad3", "Bad4"}));
  EXPECT_EQ(diagnostics(text, r.error()),
            (std::vector<std::string>{"bad Bad1 @ 2:5", "bad Bad2 @ 2:15", "bad bad3 @ 4:15", "bad Bad4 @ 5:5"}));
}

// Success prints the item with the step's edits and everything else as written.
TEST(Walker, PrintsEditedItem) {
  auto tag = [](syntax::Field& f) -> Status {
    // Appended behind the field's existing attributes, so in print it follows `#[a]` and comes
    // before the visibility.
    f.attrs.push_back(*syntax::parse_outer_attribute(lex_text("#[tag]")));
    return calyxo::diagnostics::ok_status();
  };
  struct Case {
    const char* item;
    const char* expected;
  };
  // Items without fields pass through unchanged and are not an error. Generics, the where clause
  // and the discriminant `= 3` must survive, as the step never sees them. The plain walker adds no
  // derive attribute.
  const Case cases[] = {
      {"#[x] pub struct S<T: Clone> where T: Copy { #[a] pub a: T, b: u8 }",
       "#[x] pub struct S<T: Clone> where T: Copy { #[a] #[tag] pub a: T, #[tag] b: u8 }"},
      {"struct S(pub u8, Vec<u8>);", "struct S(#[tag] pub u8, #[tag] Vec<u8>);"},
      {"struct S;", "struct S;"},
      {"struct S {}", "struct S {}"},
      {"enum E { A, B(u8), C { c: u8 } = 3 }", "enum E { A, B(#[tag] u8), C { #[tag] c: u8 } = 3 }"},
  };
  for (const Case& c : cases) {
    Result<TokenStream> r = apply_function_to_struct_and_enum_fields(lex_text(c.item), tag);
    ASSERT_TRUE(r.ok()) << c.item;
    EXPECT_EQ(tokens::to_string(*r), printed(c.expected)) << c.item;
  }
}

TEST(Walker, RejectsEverythingButStructsAndEnums) {
  // The last entry holds two valid structs: the input must be one item and nothing more. The lone
  // `struct` and the empty text show that a parse error is reported with the same message.
  const char* items[] = {
      "union U { a: u8 }",
      "fn f() {}",
      "impl S {}",
      "struct",
      "",
      "struct S { a: u8 } struct T;",
  };
  // Its message would turn up among the diagnostics if a walker called the step on a rejected
  // item, and the comparison with `expected` would fail.
  auto never = [](syntax::Field&) -> Status { return MacroError::from_message("step called"); };
  const syntax::Path crate_path = *syntax::parse_path(lex_text("::calyxo"));
  for (const char* item : items) {
    const std::vector<std::string> expected{"The attribute can only be applied to struct or enum definitions. @ call-site"};
    Result<TokenStream> r = apply_function_to_struct_and_enum_fields(lex_text(item), never);
    ASSERT_FALSE(r.ok()) << item;
    EXPECT_EQ(diagnostics(item, r.error()), expected) << item;
    Result<TokenStream> acc = apply_function_to_struct_and_enum_fields_accumulating(lex_text(item), crate_path, never);
    ASSERT_FALSE(acc.ok()) << item;
    EXPECT_EQ(diagnostics(item, acc.error()), expected) << item;
  }
}

// Changes nothing, so a difference between input and output comes from the walker itself.
Status ok_step(syntax::Field&) { return calyxo::diagnostics::ok_status(); }

TEST(AccumulatingWalker, AppendsMarkerAttributeLast) {
  struct Case {
    const char* crate_path;
    const char* item;
    const char* expected;
  };
  // The derive attribute goes behind the item's own attributes, a doc comment included, and in
  // front of the visibility. The crate path is printed as given, whether it is global, relative or
  // the keyword `crate`.
  const Case cases[] = {
      {"::calyxo", "#[a] #[serde(x)] struct S { a: u8 }",
       "#[a] #[serde(x)] #[derive(::calyxo::__private_consume_serde_as_attributes)] struct S { a: u8 }"},
      {"::calyxo", "struct S;", "#[derive(::calyxo::__private_consume_serde_as_attributes)] struct S;"},
      {"my::path", "/// doc\nenum E { A, B }",
       "/// doc\n#[derive(my::path::__private_consume_serde_as_attributes)] enum E { A, B }"},
      {"crate", "pub(crate) struct S(u8);", "#[derive(crate::__private_consume_serde_as_attributes)] pub(crate) struct S(u8);"},
  };
  for (const Case& c : cases) {
    Result<TokenStream> r = apply_function_to_struct_and_enum_fields_accumulating(
        lex_text(c.item), *syntax::parse_path(lex_text(c.crate_path)), ok_step);
    ASSERT_TRUE(r.ok()) << c.item;
    EXPECT_EQ(tokens::to_string(*r), printed(c.expected)) << c.item;
  }
}

// The crate path's tokens keep their spans; the tokens around them are the
// call site's.
TEST(AccumulatingWalker, MarkerSpans) {
  const std::string path_text = "my::path";
  const syntax::Attribute marker = calyxo::macros::consume_serde_as_marker(*syntax::parse_path(lex_text(path_text)));
  const TokenStream tokens = syntax::to_tokens(marker);
  // An attribute is two tokens, `#` and a bracket group; inside the brackets are `derive` and a
  // parenthesis group. The checks go down level by level.
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].span, tokens::kCallSite);
  EXPECT_EQ(tokens[1].span, tokens::kCallSite);
  const TokenStream& bracket = tokens[1].contents();
  ASSERT_EQ(bracket.size(), 2u);
  EXPECT_EQ(bracket[0].span, tokens::kCallSite);
  const TokenStream& paren = bracket[1].contents();
  std::vector<std::string> spans;
  // `::` counts as two tokens, so `my::path` gives four, followed by two more colons and the
  // marker's name: seven entries. Positions are looked up in path_text, the text the path was
  // lexed from.
  for (const tokens::TokenTree& t : paren) spans.push_back(t.text + "@" + line_col(path_text, t.span));
  EXPECT_EQ(spans, (std::vector<std::string>{"my@1:1", ":@1:3", ":@1:4", "path@1:5", ":@call-site", ":@call-site",
                                             "__private_consume_serde_as_attributes@call-site"}));
}

TEST(AccumulatingWalker, RejectsSerdeAsOnVariants) {
  // The bare, list and name-value forms of `serde_as` are all refused. Variant `C` adds three that
  // are not: two are paths of more than a single plain name, and one is a longer name.
  const std::string text =
      "enum E {\n"
      "  #[serde_as]\n"
      "  A,\n"
      "  #[doc = \"x\"] #[serde_as(as = \"X\")] B(u8),\n"
      "  #[serde_as = \"x\"]\n"
      "  #[calyxo::serde_as] #[::serde_as] #[serde_as_not] C { bad: u8 },\n"
      "}";
  std::vector<std::string> visited;
  FailBad fail{&visited};
  Result<TokenStream> r = apply_function_to_struct_and_enum_fields_accumulating(
      lex_text(text), *syntax::parse_path(lex_text("::calyxo")), fail);
  ASSERT_FALSE(r.ok());
  // Variant attributes first, then field failures; every field still visited.
  EXPECT_EQ(diagnostics(text, r.error()), (std::vector<std::string>{
                                              "serde_as attribute is not allowed on enum variants @ 2:3",
                                              "serde_as attribute is not allowed on enum variants @ 4:16",
                                              "serde_as attribute is not allowed on enum variants @ 5:3",
                                              "bad bad @ 6:57",
                                          }));
  // Refused variant attributes do not keep the walker from the fields, so users see both kinds of
  // error in one build.
  EXPECT_EQ(visited, (std::vector<std::string>{"u8", "bad"}));
}

TEST(AccumulatingWalker, LeavesOtherVariantAttributesAlone) {
  // Holds the same kinds of near misses as variant `C` above, now without other errors, so the
  // output can show that they are printed back untouched.
  const std::string text = "enum E { #[calyxo::serde_as] #[::serde_as] #[serde_as_x] A }";
  Result<TokenStream> r = apply_function_to_struct_and_enum_fields_accumulating(
      lex_text(text), *syntax::parse_path(lex_text("::c")), ok_step);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(tokens::to_string(*r),
            printed("#[derive(::c::__private_consume_serde_as_attributes)] enum E { #[calyxo::serde_as] #[::serde_as] "
                    "#[serde_as_x] A }"));
}

// Only a failure of one diagnostic without a span is placed at the field.
TEST(AccumulatingWalker, AttachesFieldSpanByTheErrorRule) {
  const std::string text = "struct S {\n  a: u8,\n  b: u8,\n  c: u8,\n}";
  auto step = [](syntax::Field& f) -> Status {
    // The fields in the text are all named, so the name can be read without a check.
    const std::string& n = f.ident->text;
    if (n == "a") return MacroError::from_message("unplaced");
    if (n == "b") return MacroError::from_span(f.ty.span(), "own span");
    // An error with two diagnostics, neither with a span. Both stay without one, which is why the
    // last two entries below end in "none".
    MacroError two = MacroError::from_message("first");
    two.append(MacroError::from_message("second"));
    return two;
  };
  Result<TokenStream> r =
      apply_function_to_struct_and_enum_fields_accumulating(lex_text(text), *syntax::parse_path(lex_text("::c")), step);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(diagnostics(text, r.error()),
            (std::vector<std::string>{"unplaced @ 2:3", "own span @ 3:6", "first @ none", "second @ none"}));
}

}  // namespace
