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

constexpr const char* kUseSer = "use ::calyxo::SerializeAs as __s; ";
constexpr const char* kUseDe = "use ::calyxo::DeserializeAs as __d; ";
constexpr const char* kUseSame = "use ::calyxo::Same as __S; ";

std::string checks(const std::string& uses, const std::string& predicates) {
  return "const _: () = { " + uses + "fn __calyxo_check() where " + predicates + " {} };";
}

TEST(FieldChecks, OnePredicatePerAdapterAndDerivedDirection) {
  const std::string cases[][2] = {
      {R"(#[derive(Serialize, Deserialize)] struct S { #[serde_as(as = "Vec<_>")] a: Vec<u8>, b: u8 })",
       checks(std::string(kUseSer) + kUseDe + kUseSame, "Vec<__S>: __s<Vec<u8>> + __d<'static, Vec<u8>>,")},
      // Only what a derive on the item calls: here deserializing, and
      // `serialize_as` serializes only.
      {R"(#[derive(serde::Deserialize)] struct S(#[serde_as(serialize_as = "A")] u8,
            #[serde_as(deserialize_as = "B", serialize_as = "C")] u8);)",
       checks(kUseDe, "B: __d<'static, u8>,")},
      {R"(#[derive(Serialize, Deserialize)] struct S { #[serde_as(deserialize_as = "B", serialize_as = "C")] a: u8 })",
       checks(std::string(kUseSer) + kUseDe, "B: __d<'static, u8>, C: __s<u8>,")},
      // A field whose types name a type or const parameter is left to
      // serde's derive; the item's lifetimes become `'static`, in the
      // adapter too.
      {R"(#[derive(Serialize)] struct S<'a: 'b, 'b, T: Clone = u8, const N: usize = 2> where T: Copy {
            #[serde_as(as = "[_; N]")] a: [u8; N], #[serde_as(as = "_")] b: T, #[serde_as(as = "Vec<T>")] c: u8,
            #[serde_as(as = "BorrowCow")] d: Cow<'a, str>, #[serde_as(as = "X<'b>")] e: &'b [&'a u8; 2],
            #[serde_as(as = "X")] f: for<'c> fn(&'c u8) })",
       checks(kUseSer,
              "BorrowCow: __s<Cow<'static, str>>, X<'static>: __s<&'static [&'static u8; 2]>, "
              "X: __s<for<'c> fn(&'c u8)>,")},
      // `Self` is the item, with its lifetimes `'static`; in an item with
      // type parameters it depends on them.
      {R"(#[derive(Serialize)] struct S<'a> { #[serde_as(as = "Vec<Box<Self>>")] a: Vec<Box<Self>>, b: &'a u8 })",
       checks(kUseSer, "Vec<Box<S<'static>>>: __s<Vec<Box<S<'static>>>>,")},
      {R"(#[derive(Serialize)] struct S<T> where Self: Sized { #[serde_as(as = "X")] a: u8,
            #[serde_as(as = "X")] b: Box<Self>, c: T })",
       checks(kUseSer, "X: __s<u8>,")},
      // Enum variants' fields, each under its variant's directions.
      {R"(#[derive(Serialize)] enum E { A(u8, #[serde_as(as = "X")] u8), #[serde(skip)] B(#[serde_as(as = "X")] u8),
            C { #[serde_as(as = "Y")] c: u16 }, D })",
       checks(kUseSer, "X: __s<u8>, Y: __s<u16>,")},
      // A predicate the item already has is not written again.
      {R"(#[derive(Serialize)] struct S { #[serde_as(as = "X")] a: u8, #[serde_as(as = "X")] b: u8,
            #[serde_as(as = "X")] c: u16, #[serde_as(as = "Y")] d: u8, #[serde_as(as = "X")] e: u8 })",
       checks(kUseSer, "X: __s<u8>, X: __s<u16>, Y: __s<u8>,")},
      // The item's own `cfg` goes with it.
      {R"(#[derive(Serialize)] #[cfg(feature = "f")] struct S { #[serde_as(as = "X")] a: u8 })",
       "#[cfg(feature = \"f\")] " + checks(kUseSer, "X: __s<u8>,")},
  };
  for (const auto& c : cases) {
    TokenStream out = serde_as(c[0]);
    ASSERT_FALSE(compile_error_messages(out)) << c[0];
    EXPECT_EQ(tokens::to_string(tail(out)), printed(c[1])) << c[0];
  }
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
      {R"(#[derive(Serialize)] struct S<#[cfg(x)] T> { #[serde_as(as = "X")] a: u8, b: T })", ""},
      // A derive that only some configurations have.
      {R"(#[cfg_attr(feature = "f", derive(Serialize))] struct S { #[serde_as(as = "X")] a: u8 })", ""},
      // Written below the derive, the macro sees none: the warning instead.
      {R"(#[derive(Clone)] struct S { #[serde_as(as = "X")] a: u8 })", placement_warning("serde_as").c_str()},
  });
}

TEST(FieldChecks, ThePredicateCarriesTheAnnotationsSpan) {
  const std::string item = "#[derive(Serialize)] struct S {\n  #[serde_as(as = \"Vec<_>\")] a: Vec<u8>,\n}";
  TokenStream t = tail(serde_as(item));
  ASSERT_FALSE(t.empty());
  // `const _: () = { use ..; use ..; fn __calyxo_check() where <predicate>, {} };`
  const TokenStream& block = t[t.size() - 2].contents();
  std::size_t at = 0;
  while (at < block.size() && !block[at].is_ident("where")) ++at;
  ASSERT_LT(at + 1, block.size());
  const TokenStream predicate(block.begin() + static_cast<std::ptrdiff_t>(at + 1), block.end() - 2);
  EXPECT_EQ(tokens::to_string(predicate), printed("Vec<__S>: __s<Vec<u8>>"));
  // The adapter and the bound at the annotation, the field's type as the
  // input had it: the predicate's span, from its first token to its last,
  // is the annotation's.
  const char* type_at[] = {"2:33", "2:36", "2:37", "2:39"};
  ASSERT_EQ(predicate.size(), 12u);
  for (std::size_t i = 0; i < predicate.size(); ++i) {
    const bool field_type = i >= 7 && i < 11;
    EXPECT_EQ(line_col(item, predicate[i].span), field_type ? type_at[i - 7] : "2:19")
        << tokens::to_string(predicate[i]);
  }
  for (const tokens::TokenTree& tok : block) {
    if (tok.is_ident("fn") || tok.is_ident("__calyxo_check") || tok.is_ident("where")) {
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
