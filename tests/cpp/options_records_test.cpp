// The five option records, read from option lists and from the attributes
// of fields and items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/macro_error.hpp"
#include "macros/apply/apply.hpp"
#include "macros/apply/apply_options.hpp"
#include "macros/derives/derive_options.hpp"
#include "macros/derives/derives.hpp"
#include "macros/serde_as/field_options.hpp"
#include "macros/serde_as/serde_as.hpp"
#include "macros/serde_as/serde_as_options.hpp"
#include "options/nested_meta.hpp"
#include "support/rust_text.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

namespace {

namespace diagnostics = calyxo::diagnostics;
namespace macros = calyxo::macros;
namespace options = calyxo::options;
namespace syntax = calyxo::syntax;

// Joins the diagnostics in order as "message @ line:col", separated by " | ". Only the first of a
// diagnostic's two spans is shown. `text` has to be the very text that was lexed, since the
// position is looked up in it.
std::string errors(std::string_view text, const diagnostics::MacroError& e) {
  std::string out;
  for (const diagnostics::Diagnostic& d : e.diagnostics()) {
    if (!out.empty()) out += " | ";
    out += d.message + " @ " + (d.span ? line_col(text, d.span->first) : std::string("no span"));
  }
  return out;
}

// Goes through tokens, so two types compare equal when their tokens print alike, whatever spacing
// the source had. Expected values with punctuation go through `normal` for the same reason.
std::string printed(const syntax::Type& t) { return print_tokens(syntax::to_tokens(t)); }
std::string printed(const syntax::Path& p) { return print_tokens(syntax::to_tokens(p)); }
// The printing of `text` as tokens, so expectations do not depend on spacing.
std::string normal(std::string_view text) { return print_tokens(lex_text(text)); }

std::vector<options::NestedMeta> list(std::string_view text) {
  // For inputs whose grammar is meant to be valid. A parse fault is recorded as a test failure and
  // an empty list is returned, so the caller carries on and may report a second, follow-on
  // failure.
  syntax::PResult<std::vector<options::NestedMeta>> r = options::parse_nested_meta_list(lex_text(text));
  if (!r) {
    ADD_FAILURE() << r.error().message << " in " << text;
    return {};
  }
  return r.take();
}

// The first field of `struct S { <fields> }`.
syntax::Field field(std::string_view fields) {
  // Attributes only parse in place, so the field text is wrapped in a whole struct item.
  // `field_errors` builds the same wrapper; changing one without the other shifts the columns it
  // reports.
  std::string text = "struct S { " + std::string(fields) + " }";
  syntax::PResult<syntax::Item> item = syntax::parse_item(lex_text(text));
  // The parse result is tested first, because `item->` may be used only when parsing succeeded.
  // The message below makes the same distinction.
  if (!item || item->fields.fields.empty()) {
    ADD_FAILURE() << (item ? "no field" : item.error().message) << " in " << text;
    // A filler field to satisfy the return type; the failure has already been recorded.
    return syntax::Field{{}, {}, {}, {}, syntax::Type{syntax::TypeVerbatim{}}};
  }
  return item->fields.fields[0];
}

// Positions in field texts count from the text given to `field`, which is
// preceded by "struct S { " (11 characters).
std::string field_errors(std::string_view fields, const diagnostics::MacroError& e) {
  // With the wrapper, a field text's first `#` is at column 12 and the attribute name at 14. After
  // a line break in the field text, columns count from the new line and the prefix no longer
  // matters.
  return errors("struct S { " + std::string(fields) + " }", e);
}

// ---- SerdeAsContainerOptions ----------------------------------------------

TEST(SerdeAsContainerOptions, Reads) {
  auto r = macros::serde_as::SerdeAsContainerOptions::from_list(list(R"(crate = "::x::calyxo", schemars = false)"));
  ASSERT_TRUE(r) << errors("", r.error());
  ASSERT_TRUE(r->crate_path);
  EXPECT_EQ(printed(*r->crate_path), normal("::x::calyxo"));
  // Compares the optional itself, so it passes only if `false` was given explicitly; an absent key
  // would not equal `false`.
  EXPECT_EQ(r->schemars, false);

  r = macros::serde_as::SerdeAsContainerOptions::from_list(list("schemars"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->crate_path);
  // A bare `schemars` reads as true.
  EXPECT_EQ(r->schemars, true);

  r = macros::serde_as::SerdeAsContainerOptions::from_list({});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->crate_path);
  // Here the optional is tested for presence: with no options the key stays unset and does not
  // become false.
  EXPECT_FALSE(r->schemars);

  // Quoted or not, and with a leading `::` on the key, the same path.
  for (const char* text : {R"(crate = "::a::b")", "crate = ::a::b", R"(::crate = "::a::b")"}) {
    r = macros::serde_as::SerdeAsContainerOptions::from_list(list(text));
    ASSERT_TRUE(r) << text;
    ASSERT_TRUE(r->crate_path) << text;
    EXPECT_EQ(printed(*r->crate_path), normal("::a::b")) << text;
  }
}

// Unknown keys, repeated keys and wrong forms are placed at the key, while a value that does not
// convert is placed at the value. In `crate = 5` the key is at column 1 and the fault at 9. The
// last row shows that reading goes on after a fault: all three items are reported, in order.
TEST(SerdeAsContainerOptions, Diagnostics) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"(crat = "x")", "Unknown field: `crat`. Did you mean `crate`? @ 1:1"},
      {"schema = true", "Unknown field: `schema`. Did you mean `schemars`? @ 1:1"},
      {"path = 1", "Unknown field: `path` @ 1:1"},
      {R"(a::crate = "x")", "Unknown field: `a::crate`. Did you mean `crate`? @ 1:1"},
      {R"(crate = "a::b", crate = "c")", "Duplicate field `crate` @ 1:17"},
      {R"(crate = "a b")", "Unknown literal value `a b` @ 1:9"},
      {"crate = 5", "Unexpected type `int` @ 1:9"},
      {R"(schemars = "no")", "Unknown literal value `no` @ 1:12"},
      {"schemars = 'y'", "Unexpected type `char` @ 1:12"},
      {"crate", "Unexpected meta-item format `word` @ 1:1"},
      {R"(crate = 5, schemars = 'y', crat)",
       "Unexpected type `int` @ 1:9 | Unexpected type `char` @ 1:23 | "
       "Unknown field: `crat`. Did you mean `crate`? @ 1:28"},
  };
  for (const auto& c : cases) {
    auto r = macros::serde_as::SerdeAsContainerOptions::from_list(list(c.text));
    // The check must come before `r.error()`, which is meaningful only for a failed result.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(errors(c.text, r.error()), c.expected) << c.text;
  }
}

// ---- SerdeAsOptions ---------------------------------------------------------

TEST(SerdeAsOptions, Reads) {
  // The key is written raw, as `r#as`, because `as` is a keyword. The other two conversions stay
  // unset when only this one is given.
  const char* text = R"(#[serde_as(r#as = "Vec<_>", no_default)] x: Vec<u32>)";
  auto r = macros::serde_as::SerdeAsOptions::from_field(field(text));
  ASSERT_TRUE(r) << field_errors(text, r.error());
  ASSERT_TRUE(r->as);
  EXPECT_EQ(printed(*r->as), normal("Vec<_>"));
  EXPECT_FALSE(r->deserialize_as);
  EXPECT_FALSE(r->serialize_as);
  EXPECT_TRUE(r->no_default);
  EXPECT_TRUE(r->has_any_set());

  // Several attributes feed one record; other attributes are passed over.
  text = R"(#[serde_as(deserialize_as = "A")] #[doc = "x"] #[serde(with = "m")] #[serde_as] #[serde_as()]
            #[serde_as(serialize_as = "B")] #[::serde_as(bad)] #[a::serde_as(bad)] x: u8)";
  // `bad` is no known key, so success here also shows that `::serde_as` and `a::serde_as` were not
  // taken for `serde_as`. The bare `#[serde_as]` and the empty `#[serde_as()]` are accepted and
  // add nothing.
  r = macros::serde_as::SerdeAsOptions::from_field(field(text));
  ASSERT_TRUE(r) << field_errors(text, r.error());
  EXPECT_FALSE(r->as);
  ASSERT_TRUE(r->deserialize_as);
  ASSERT_TRUE(r->serialize_as);
  EXPECT_EQ(printed(*r->deserialize_as), "A");
  EXPECT_EQ(printed(*r->serialize_as), "B");
  EXPECT_FALSE(r->no_default);
  EXPECT_TRUE(r->has_any_set());

  r = macros::serde_as::SerdeAsOptions::from_field(field("#[serde_as(no_default)] x: u8"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->no_default);
  // `no_default` on its own does not count as set; `has_any_set` is true in the cases above
  // because a conversion was given.
  EXPECT_FALSE(r->has_any_set());

  r = macros::serde_as::SerdeAsOptions::from_field(field("x: u8"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_any_set());
}

// With the struct wrapper, the first key inside `#[serde_as(` falls on column 23: 11 characters of
// wrapper, 11 of attribute opening, then the key. Keys are tracked across all attributes of a
// field, which is why the second `r#as` is a duplicate at 1:47 although it stands in an attribute
// of its own.
TEST(SerdeAsOptions, Diagnostics) {
  const struct {
    const char* fields;
    const char* expected;
  } cases[] = {
      {R"(#[serde_as(r#as = "A")] #[serde_as(r#as = "B")] x: u8)", "Duplicate field `r#as` @ 1:47"},
      {R"(#[serde_as(deserialize_as = "A")]
#[serde_as(deserialize_as = "B")] x: u8)",
       "Duplicate field `deserialize_as` @ 2:12"},
      {R"(#[serde_as(serialise_as = "X")] x: u8)", "Unknown field: `serialise_as`. Did you mean `serialize_as`? @ 1:23"},
      {"#[serde_as(default)] x: u8", "Unknown field: `default`. Did you mean `no_default`? @ 1:23"},
      {R"(#[serde_as(with = "m")] x: u8)", "Unknown field: `with` @ 1:23"},
      {R"(#[serde_as(r#ass = "A")] x: u8)", "Unknown field: `r#ass`. Did you mean `r#as`? @ 1:23"},
      // The reader itself does not respell `as`; the field rewriting does.
      {R"(#[serde_as(as = "A")] x: u8)", "expected identifier, found keyword `as` @ 1:23"},
      {R"(#[serde_as(r#as = "Vec<")] x: u8)", "Unknown literal value `Vec<` @ 1:30"},
      {"#[serde_as(r#as = Vec)] x: u8", "Unexpected type `path` @ 1:30"},
      {"#[serde_as(r#as)] x: u8", "Unexpected meta-item format `word` @ 1:23"},
      {"#[serde_as(no_default = true)] x: u8", "Unexpected type `bool` @ 1:36"},
      {"#[serde_as(no_default())] x: u8", "Unexpected meta-item format `list` @ 1:23"},
      {R"(#[serde_as = "x"] x: u8)", "Name-value arguments are not supported. Use #[serde_as(...)] @ 1:14"},
      {"#[serde_as(=)] x: u8", "expected identifier or literal @ 1:23"},
      // A list that does not parse is reported, and the next attribute is still read.
      {R"(#[serde_as(a b)] #[serde_as("x", no_default, no_default)] x: u8)",
       "expected `,` @ 1:25 | Unexpected meta-item format `literal` @ 1:40 | Duplicate field `no_default` @ 1:57"},
  };
  for (const auto& c : cases) {
    auto r = macros::serde_as::SerdeAsOptions::from_field(field(c.fields));
    ASSERT_FALSE(r) << c.fields;
    EXPECT_EQ(field_errors(c.fields, r.error()), c.expected) << c.fields;
  }
}

// ---- SerdeOptions -----------------------------------------------------------

TEST(SerdeOptions, Reads) {
  // `rename` is not one of the record's keys and passes silently, as does the whole second
  // attribute. `with` alone is enough to make `has_any_set` true.
  auto r = macros::serde_as::SerdeOptions::from_field(field(R"(#[serde(rename = "x", with = "m")] #[serde(skip)] x: u8)"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->with, "m");
  EXPECT_FALSE(r->deserialize_with);
  EXPECT_FALSE(r->serialize_with);
  EXPECT_FALSE(r->borrow);
  EXPECT_FALSE(r->default_);
  EXPECT_TRUE(r->has_any_set());

  // Unknown keys pass whatever their form.
  r = macros::serde_as::SerdeOptions::from_field(field(R"(#[serde(bound(=), flatten, a::b = !x, rename(serialize = "a"))] x: u8)"));
  ASSERT_TRUE(r);
  // None of the four items leaves a trace in the record, although `bound(=)` would not parse as a
  // nested list.
  EXPECT_FALSE(r->has_any_set());

  r = macros::serde_as::SerdeOptions::from_field(field(R"(#[serde(borrow, default = "f", deserialize_with = "d")] x: u8)"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->borrow);
  // Two levels are told apart: the outer optional says that `borrow` was given, the inner `text`
  // that it had a value. A bare `borrow` sets only the outer one.
  EXPECT_FALSE(r->borrow->text);
  ASSERT_TRUE(r->default_);
  EXPECT_EQ(r->default_->text, "f");
  EXPECT_EQ(r->deserialize_with, "d");
  // True because of `deserialize_with`. `borrow` and `default` do not count, as the last case of
  // this test shows.
  EXPECT_TRUE(r->has_any_set());

  r = macros::serde_as::SerdeOptions::from_field(field(R"(#[serde(borrow = "'a", default)] #[serde(serialize_with = "s")] x: u8)"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->borrow, options::TextOverride{"'a"});
  // Equal only if `default` was given without a value; an absent key would be an empty optional
  // and differ from an empty `TextOverride`.
  EXPECT_EQ(r->default_, options::TextOverride{});
  EXPECT_EQ(r->serialize_with, "s");

  r = macros::serde_as::SerdeOptions::from_field(field(R"(#[serde(borrow, default)] x: u8)"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_any_set());
}

// Ignoring unknown keys does not loosen the rest. A literal item is still refused, and `rename = 1
// 2` still fails because the list must parse before keys are matched. In the last row `with =
// true` fails to convert but uses up the key, so the later `with` is a duplicate and not a second
// attempt.
TEST(SerdeOptions, Diagnostics) {
  const struct {
    const char* fields;
    const char* expected;
  } cases[] = {
      {R"(#[serde(with = "a")] #[serde(with = "b")] x: u8)", "Duplicate field `with` @ 1:41"},
      {R"(#[serde("x")] x: u8)", "Unexpected meta-item format `literal` @ 1:20"},
      {"#[serde(default = 1)] x: u8", "Unexpected type `int` @ 1:30"},
      {"#[serde(default = f)] x: u8", "Unexpected type `path` @ 1:30"},
      {"#[serde(deserialize_with)] x: u8", "Unexpected meta-item format `word` @ 1:20"},
      {"#[serde(borrow(a))] x: u8", "Unexpected meta-item format `list` @ 1:20"},
      {R"(#[serde = "x"] x: u8)", "Name-value arguments are not supported. Use #[serde(...)] @ 1:14"},
      {"#[serde(rename = 1 2)] x: u8", "expected `,` @ 1:31"},
      {R"(#[serde(with = true, rename = "r", with = "m")] x: u8)",
       "Unexpected type `bool` @ 1:27 | Duplicate field `with` @ 1:47"},
  };
  for (const auto& c : cases) {
    auto r = macros::serde_as::SerdeOptions::from_field(field(c.fields));
    ASSERT_FALSE(r) << c.fields;
    EXPECT_EQ(field_errors(c.fields, r.error()), c.expected) << c.fields;
  }
}

// ---- ApplyOptions -----------------------------------------------------------

TEST(ApplyOptions, Reads) {
  auto r = calyxo::macros::apply::ApplyOptions::from_list(list(R"(crate = "::c")"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->crate_path);
  EXPECT_EQ(printed(*r->crate_path), normal("::c"));

  r = calyxo::macros::apply::ApplyOptions::from_list({});
  // An empty list is valid and leaves the path unset.
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->crate_path);

  // This record knows only `crate`. `schemars`, accepted by the `serde_as` container options, is
  // unknown here and too unlike `crate` to bring a suggestion.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"(krate = "::c")", "Unknown field: `krate`. Did you mean `crate`? @ 1:1"},
      {"schemars = true", "Unknown field: `schemars` @ 1:1"},
      {R"(crate = "::c", crate = "::d")", "Duplicate field `crate` @ 1:16"},
  };
  for (const auto& c : cases) {
    r = calyxo::macros::apply::ApplyOptions::from_list(list(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(errors(c.text, r.error()), c.expected) << c.text;
  }
}

// ---- DeriveOptions ----------------------------------------------------------

diagnostics::Result<calyxo::macros::derives::DeriveOptions> derive_options(std::string_view text) {
  syntax::PResult<syntax::Item> item = syntax::parse_item(lex_text(text));
  // A parse fault becomes a diagnostic without a span, prefixed "parse: ", so a broken test input
  // cannot be mistaken for a fault in the options.
  if (!item) return diagnostics::MacroError::from_message("parse: " + item.error().message);
  return calyxo::macros::derives::DeriveOptions::read(*item);
}

// Covers structs, enums and unions, with the path both quoted and unquoted. In the last two rows
// `bad` would be an unknown key if attributes of fields or variants were read.
TEST(DeriveOptions, Reads) {
  const struct {
    const char* item;
    const char* crate_path;  // nullptr when absent
  } cases[] = {
      {"struct S;", nullptr},
      {"#[calyxo] #[calyxo()] enum E {}", nullptr},
      {"#[derive(X)] #[calyxo(crate = ::other::path)] struct S;", "::other::path"},
      {R"(#[calyxo(crate = "single")] union U { a: u8 })", "single"},
      // Only the item's own attributes count.
      {"struct S { #[calyxo(bad)] x: u8 }", nullptr},
      {"enum E { #[calyxo(bad)] A }", nullptr},
  };
  for (const auto& c : cases) {
    auto r = derive_options(c.item);
    ASSERT_TRUE(r) << c.item << ": " << errors(c.item, r.error());
    // Absence is checked on its own, because a null `crate_path` cannot be passed to `normal`.
    if (!c.crate_path) {
      EXPECT_FALSE(r->crate_path) << c.item;
    } else {
      ASSERT_TRUE(r->crate_path) << c.item;
      EXPECT_EQ(printed(*r->crate_path), normal(c.crate_path)) << c.item;
    }
  }
}

// The item is parsed without a wrapper, so columns count from its own first character: the name in
// `#[calyxo = "x"]` is at 1:3, where the same fault in a field text is at 1:14. Unknown keys are
// refused here, and both `krate` and `skip` are reported from one attribute.
TEST(DeriveOptions, Diagnostics) {
  const struct {
    const char* item;
    const char* expected;
  } cases[] = {
      {R"(#[calyxo(crate = "::c")] #[calyxo(crate = "::d")] struct S;)", "Duplicate field `crate` @ 1:35"},
      {R"(#[calyxo = "x"] struct S;)", "Name-value arguments are not supported. Use #[calyxo(...)] @ 1:3"},
      {R"(#[calyxo(krate = "::c", skip)] struct S;)",
       "Unknown field: `krate`. Did you mean `crate`? @ 1:10 | Unknown field: `skip` @ 1:25"},
      {"#[calyxo(crate = 1)] struct S;", "Unexpected type `int` @ 1:18"},
  };
  for (const auto& c : cases) {
    auto r = derive_options(c.item);
    ASSERT_FALSE(r) << c.item;
    EXPECT_EQ(errors(c.item, r.error()), c.expected) << c.item;
  }
}

}  // namespace
