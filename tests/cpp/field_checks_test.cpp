// What the field macros add beside the item they rewrite: the compile-time
// checks of each field's adapters, the warning of a macro written below
// serde's derive, and the checking of our own `#[calyxo(...)]` namespace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macros/apply/apply.hpp"
#include "macros/serde_as/serde_as.hpp"
#include "macros/skip_serializing_none/skip_serializing_none.hpp"
#include "support/rust_text.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace macros = calyxo::macros;
using tokens::TokenStream;

std::string printed(std::string_view text) { return tokens::to_string(lex_text(text)); }

// The tokens after the item: from the first top-level `const _`, with the
// attributes in front of it.
TokenStream tail(const TokenStream& out) {
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (!out[i].is_ident("const") || !out[i + 1].is_ident("_")) continue;
    while (i >= 2 && out[i - 2].is_punct('#') && out[i - 1].is_group(tokens::Delimiter::Bracket)) i -= 2;
    return TokenStream(out.begin() + static_cast<std::ptrdiff_t>(i), out.end());
  }
  return {};
}

TokenStream serde_as(std::string_view item) { return macros::serde_as::serde_as({}, lex_text(item)); }

struct TailCase {
  const char* item;
  const char* tail;  // "" for nothing after the item
};

void expect_tails(const std::vector<TailCase>& cases) {
  for (const TailCase& c : cases) {
    TokenStream out = serde_as(c.item);
    ASSERT_FALSE(compile_error_messages(out)) << c.item;
    EXPECT_EQ(tokens::to_string(tail(out)), printed(c.tail)) << c.item;
  }
}

#define CHECK(fn, adapter, arg) "::calyxo::__private__::" fn "::<" adapter ", _>(" arg ");"
#define SER(adapter, arg) CHECK("check_serialize", adapter, arg)
#define DE(adapter, arg) CHECK("check_deserialize", adapter, arg)

TEST(FieldChecks, OneCallPerAdapterAndDerivedDirection) {
  expect_tails({
      {R"(#[derive(Serialize, Deserialize)] struct S { #[serde_as(as = "Vec<_>")] a: Vec<u8>, b: u8 })",
       "const _: () = { fn __calyxo_check(this: &S) { " SER("Vec<::calyxo::Same>", "&this.a")
           DE("Vec<::calyxo::Same>", "&this.a") " } };"},
      // Only what a derive on the item calls: here deserializing, and
      // `serialize_as` serializes only.
      {R"(#[derive(serde::Deserialize)] struct S(#[serde_as(serialize_as = "A")] u8,
            #[serde_as(deserialize_as = "B", serialize_as = "C")] u8);)",
       "const _: () = { fn __calyxo_check(this: &S) { " DE("B", "&this.1") " } };"},
      // The item's generics (defaults dropped) and where clause; a field
      // whose types name a type parameter is left to serde's derive.
      {R"(#[derive(Serialize)] struct S<'a: 'b, 'b, T: Clone = u8, const N: usize = 2> where T: Copy {
            #[serde_as(as = "[_; N]")] a: [u8; N], #[serde_as(as = "_")] b: T, #[serde_as(as = "Vec<T>")] c: u8,
            #[serde_as(as = "BorrowCow")] d: Cow<'a, str> })",
       "const _: () = { fn __calyxo_check<'a: 'b, 'b, T: Clone, const N: usize>(this: &S<'a, 'b, T, N>) "
       "where T: Copy { " SER("[::calyxo::Same; N]", "&this.a") SER("BorrowCow", "&this.d") " } };"},
      // Enum fields are reached by a match; a catch-all arm only when some
      // variant has nothing to check.
      {R"(#[derive(Serialize)] enum E { A(u8, #[serde_as(as = "X")] u8), #[serde(skip)] B(#[serde_as(as = "X")] u8),
            C { #[serde_as(as = "X")] c: u8 }, D })",
       "const _: () = { fn __calyxo_check(this: &E) { match this { E::A(_, __v1,) => { " SER(
           "X", "__v1") " } E::C { c: __v0, .. } => { " SER("X", "__v0") " } _ => {} } } };"},
      {R"(#[derive(Serialize)] enum E { A(#[serde_as(as = "X")] u8) })",
       "const _: () = { fn __calyxo_check(this: &E) { match this { E::A(__v0,) => { " SER("X", "__v0") " } } } };"},
      // The item's own `cfg` goes with it.
      {R"(#[derive(Serialize)] #[cfg(feature = "f")] struct S { #[serde_as(as = "X")] a: u8 })",
       "#[cfg(feature = \"f\")] const _: () = { fn __calyxo_check(this: &S) { " SER("X", "&this.a") " } };"},
  });
}

TEST(FieldChecks, NothingWhereTheAdapterMayGoUnused) {
  expect_tails({
      {R"(#[derive(Serialize)] struct S { #[serde_as(as = "X")] #[serde(skip_serializing)] a: u8 })", ""},
      {R"(#[derive(Serialize, Deserialize)] struct S { #[serde(skip)] #[serde_as(as = "X")] a: u8 })", ""},
      {R"(#[derive(Serialize)] struct S { #[cfg_attr(x, serde(skip))] #[serde_as(as = "X")] a: u8 })", ""},
      {R"(#[derive(Serialize)] struct S { #[cfg(test)] #[serde_as(as = "X")] a: u8 })", ""},
      {R"(#[derive(Serialize)] struct S { #[cfg_attr(test, cfg(test))] #[serde_as(as = "X")] a: u8 })", ""},
      {R"(#[derive(Serialize)] enum E { #[cfg(test)] A(#[serde_as(as = "X")] u8) })", ""},
      {R"(#[derive(Serialize)] enum E { #[serde(with = "m")] A(#[serde_as(as = "X")] u8) })", ""},
      {R"(#[derive(Serialize)] #[serde(into = "T")] struct S { #[serde_as(as = "X")] a: u8 })", ""},
      {R"(#[derive(Deserialize)] #[serde(try_from = "T")] struct S { #[serde_as(as = "X")] a: u8 })", ""},
      {R"(#[derive(Serialize)] #[repr(C, packed)] struct S { #[serde_as(as = "X")] a: u8 })", ""},
      {R"(#[derive(Serialize)] struct S { #[serde_as(as = "Vec<_>")] a: Vec<Box<Self>> })", ""},
      {R"(#[derive(Serialize)] struct S<T> where Self: Sized { #[serde_as(as = "X")] a: u8, b: T })", ""},
      {R"(#[derive(Serialize)] struct S<#[cfg(x)] T> { #[serde_as(as = "X")] a: u8, b: T })", ""},
      // A derive that only some configurations have.
      {R"(#[cfg_attr(feature = "f", derive(Serialize))] struct S { #[serde_as(as = "X")] a: u8 })", ""},
      // Written below the derive, the macro sees none: the warning instead.
      {R"(#[derive(Clone)] struct S { #[serde_as(as = "X")] a: u8 })", placement_warning("serde_as").c_str()},
  });
}

TEST(FieldChecks, TheCallPathCarriesTheAnnotationsSpan) {
  const std::string item = "#[derive(Serialize)] struct S {\n  #[serde_as(as = \"Vec<_>\")] a: Vec<u8>,\n}";
  TokenStream t = tail(serde_as(item));
  ASSERT_FALSE(t.empty());
  const TokenStream& fn_body = t.back().is_punct(';') ? t[t.size() - 2].contents() : t.back().contents();
  // `fn __calyxo_check (this: &S) { <path>(&this.a); }`
  const TokenStream& calls = fn_body.back().contents();
  std::string at_literal;
  for (const tokens::TokenTree& tok : calls) {
    if (tok.is_group()) break;
    EXPECT_EQ(line_col(item, tok.span), "2:19") << tokens::to_string(tok);
    at_literal += tokens::to_string(tok);
  }
  EXPECT_EQ(printed(at_literal), printed("::calyxo::__private__::check_serialize::<Vec<::calyxo::Same>, _>"));
  for (const tokens::TokenTree& tok : fn_body) {
    if (tok.is_ident("fn") || tok.is_ident("__calyxo_check")) {
      EXPECT_EQ(tok.span, tokens::kCallSite);
    }
  }
}

// ---- The placement warning ---------------------------------------------

TEST(PlacementWarning, OnlyWhenNoSerdeDeriveIsLeft) {
  struct Case {
    const char* attrs;
    bool warns;
  };
  const Case cases[] = {
      {"", true},
      {"#[derive(Clone, SerializeDisplay)]", true},
      {"#[derive(Serialize)]", false},
      {"#[derive(Clone, serde::Deserialize)]", false},
      {"#[derive(::serde::Serialize,)]", false},
      {"#[cfg_attr(feature = \"f\", derive(Serialize))]", false},
      {"#[cfg_attr(a, cfg_attr(b, derive(Clone), derive(Deserialize)))]", false},
      {"#[cfg_attr(Serialize, derive(Clone))]", true},
  };
  for (const Case& c : cases) {
    const std::string item = std::string(c.attrs) + " struct S { a: Option<u8> }";
    for (const char* name : {"serde_as", "skip_serializing_none"}) {
      TokenStream out = std::string(name) == "serde_as"
                            ? serde_as(item)
                            : macros::skip_serializing_none::skip_serializing_none({}, lex_text(item));
      EXPECT_EQ(tokens::to_string(tail(out)), c.warns ? printed(placement_warning(name)) : "") << name << item;
    }
  }
  // Under the item's `cfg`, at the call site.
  TokenStream out = serde_as("#[cfg(test)] struct S;");
  EXPECT_EQ(tokens::to_string(out), printed("#[cfg(test)] #[derive(::calyxo::__private_consume_serde_as_attributes)] "
                                            "struct S;" +
                                            std::string(" #[cfg(test)]") + placement_warning("serde_as")));
  const TokenStream warning = tail(out);
  ASSERT_GT(warning.size(), 2u);
  for (std::size_t i = 2; i < warning.size(); ++i) EXPECT_EQ(warning[i].span, tokens::kCallSite);
}

// ---- Our own namespace -------------------------------------------------

TEST(CalyxoKeys, EveryOtherKeyIsAnErrorFromEachMacro) {
  const std::string item =
      "struct S {\n"
      "  #[calyxo(skip_aply)] a: u8,\n"
      "  #[calyxo(skip_apply, bogus = 3)] b: u8,\n"
      "  #[calyxo(skip_apply = 3, \"x\")] c: u8,\n"
      "  #[calyxo(skip_apply(x))] #[calyxo = \"y\"] d: u8,\n"
      "  #[calyxo(skip_apply)] #[calyxo(skip_apply = true)] #[calyxo] #[calyxo()] e: u8,\n"
      "}";
  const std::vector<std::string> expected = {
      "Unknown field: `skip_aply`. Did you mean `skip_apply`? @ 2:12",
      "Unknown field: `bogus` @ 3:24",
      "Unexpected meta-item format `literal` @ 4:28",
      "Unexpected meta-item format `list` @ 5:12",
  };
  EXPECT_EQ(compile_errors(item, serde_as(item)), expected);
  EXPECT_EQ(compile_errors(item, macros::skip_serializing_none::skip_serializing_none({}, lex_text(item))), expected);
  EXPECT_EQ(compile_errors(item, macros::apply::apply(lex_text("_ => #[a]"), lex_text(item))), expected);
  // With a failure of the step on the same field: the key's first.
  const std::string both = "struct S {\n  #[calyxo(x)] #[serialize_always] a: u8,\n}";
  EXPECT_EQ(compile_errors(both, macros::skip_serializing_none::skip_serializing_none({}, lex_text(both))),
            (std::vector<std::string>{"Unknown field: `x` @ 2:12",
                                      "`serialize_always` may only be used on fields of type `Option`. @ 2:3"}));
}

}  // namespace
