/*
 * Feeds small Rust items to the two derive functions and compares the tokens they return with
 * expected Rust text. Both sides go through the same lexer and printer, so a comparison sees
 * tokens and not layout. Some tests pin the whole output, others the header before the body, the
 * spans, the crate path or the reported errors. Where both derives must behave alike, they are
 * called through the shared function pointer type, so one table or loop covers the two. The tests
 * share only constant strings and small helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatch.hpp"
#include "macros/derives/derives.hpp"
#include "support/rust_text.hpp"
#include "syntax/lexer.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace macros = calyxo::macros;
namespace syntax = calyxo::syntax;
using tokens::TokenStream;
using tokens::TokenTree;

using Derive = TokenStream (*)(const TokenStream&);

// Lexing the expected text and printing it again gives it the printer's own spacing, so line
// breaks and indentation in the tables below don't count.
std::string printed(std::string_view text) { return tokens::to_string(lex_text(text)); }

// Visits depth first in source order. A group is passed to `f` as one token before its contents
// are, so delimiters are not reported as separate opening and closing tokens.
void for_each_token(const TokenStream& s, const std::function<void(const TokenTree&)>& f) {
  for (const TokenTree& t : s) {
    f(t);
    if (t.is_group()) for_each_token(t.contents(), f);
  }
}

// `s` with every occurrence of the tokens `from` replaced by `to`, at any
// depth.
TokenStream replace_tokens(const TokenStream& s, const TokenStream& from, const TokenStream& to) {
  // `from` needs at least one token, because a match moves `i` by its size. Inserted tokens are
  // not scanned again, so `to` may itself contain `from` without looping.
  TokenStream out;
  for (std::size_t i = 0; i < s.size();) {
    // The size check comes first so that the slice can't run past the end near the last tokens. A
    // match lies within one nesting level; it can't begin outside a group and end inside it.
    if (i + from.size() <= s.size() && tokens::tokens_equal(TokenStream(s.begin() + i, s.begin() + i + from.size()), from)) {
      out.insert(out.end(), to.begin(), to.end());
      i += from.size();
    } else if (s[i].is_group()) {
      // The group is rebuilt around its rewritten contents with the same delimiter. That is enough
      // here, since the callers compare printed text and not spans.
      out.push_back(tokens::make_group(s[i].delim, replace_tokens(s[i].contents(), from, to)));
      ++i;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// The field `x` leaves no trace in the output: just the name and the generics are used. The bound
// on `Self` moves the demand for `Display` to the type as a whole, so `T` gets no bound beyond its
// own `Copy`.
const char* const kSerializeDisplayPoint = R"(
  #[automatically_derived]
  impl<T: Copy> ::calyxo::serde::Serialize for Point<T> where Self: ::calyxo::__private__::Display {
      fn serialize<__S>(&self, serializer: __S) -> ::calyxo::__private__::Result<__S::Ok, __S::Error>
      where __S: ::calyxo::serde::Serializer,
      {
          serializer.collect_str(&self)
      }
  })";

// `Helper` declares its own `__S`, and its impl its own `'de`, because an item nested in a Rust
// function can't use the generics of the function or impl around it. `Value = __S` lets inference
// pick `Self` from the return type. `visit_bytes` checks for UTF-8 and then hands over to
// `visit_str`, so both inputs share one parsing path and turn failures into the deserializer's
// error.
const char* const kDeserializeFromStrId = R"(
  #[automatically_derived]
  impl<'de, T> ::calyxo::serde::Deserialize<'de> for Id<T>
  where T: Copy,
        Self: ::calyxo::__private__::FromStr,
        <Self as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display
  {
      fn deserialize<__D>(deserializer: __D) -> ::calyxo::__private__::Result<Self, __D::Error>
      where __D: ::calyxo::serde::Deserializer<'de>,
      {
          struct Helper<__S>(::calyxo::__private__::PhantomData<__S>);
          impl<'de, __S> ::calyxo::serde::de::Visitor<'de> for Helper<__S>
          where __S: ::calyxo::__private__::FromStr,
                <__S as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display,
          {
              type Value = __S;
              fn expecting(&self, formatter: &mut ::calyxo::core::fmt::Formatter<'_>) -> ::calyxo::core::fmt::Result {
                  ::calyxo::__private__::Display::fmt("a string", formatter)
              }
              fn visit_str<__E>(self, value: &str) -> ::calyxo::__private__::Result<Self::Value, __E>
              where __E: ::calyxo::serde::de::Error,
              {
                  value.parse::<Self::Value>().map_err(::calyxo::serde::de::Error::custom)
              }
              fn visit_bytes<__E>(self, value: &[u8]) -> ::calyxo::__private__::Result<Self::Value, __E>
              where __E: ::calyxo::serde::de::Error,
              {
                  let utf8 = ::calyxo::core::str::from_utf8(value).map_err(::calyxo::serde::de::Error::custom)?;
                  self.visit_str(utf8)
              }
          }
          deserializer.deserialize_str(Helper(::calyxo::__private__::PhantomData))
      }
  })";

TEST(Derives, GenerateTheWholeImpl) {
  EXPECT_EQ(tokens::to_string(macros::derives::derive_serialize_display(lex_text("struct Point<T: Copy> { x: T }"))),
            printed(kSerializeDisplayPoint));
  // The input's where clause ends in a comma and the expected text has exactly one comma before
  // `Self`, so this also pins that joining the predicates doesn't double it.
  EXPECT_EQ(tokens::to_string(macros::derives::derive_deserialize_fromstr(lex_text("struct Id<T>(T) where T: Copy,;"))),
            printed(kDeserializeFromStrId));
}

// A generic parameter of the generated code that the type declares too
// would be declared twice (E0403): the generated one takes the first free
// name, everywhere it occurs; every other name stays.
TEST(Derives, GeneratedGenericNamesAvoidTheTypesOwn) {
  // `present` and `absent` hold fragments to look for in the printed output, not whole impls. An
  // empty list checks nothing.
  struct Case {
    Derive derive;
    const char* item;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // Free names are found by counting up from the bare name. In the second row `__S`, `__S1`, the
  // const `__S2` and the raw `r#__S3` are all taken, which leaves `__S4`; so const parameters
  // count, and a raw identifier blocks its plain spelling. In the `'de, 'de1` row the lifetime
  // becomes `'de2`, while `Helper` keeps `__S` because that type doesn't declare it.
  const Case cases[] = {
      {macros::derives::derive_serialize_display,
       "struct S<__S>(__S);",
       {"fn serialize<__S1>(&self, serializer: __S1) -> ::calyxo::__private__::Result<__S1::Ok, __S1::Error>",
        "where __S1: ::calyxo::serde::Serializer,"},
       {"fn serialize<__S>"}},
      {macros::derives::derive_serialize_display,
       "struct S<__S, __S1, const __S2: u8, r#__S3>(__S, __S1, __S3);",
       {"fn serialize<__S4>(&self, serializer: __S4)"},
       {}},
      // A lifetime `'__S` or a const `de` is another kind of name.
      {macros::derives::derive_serialize_display, "struct S<'__S, const de: u8>(&'__S u8);", {"fn serialize<__S>(&self, serializer: __S)"}, {}},
      {macros::derives::derive_deserialize_fromstr,
       "struct S<'de, 'de1, __D, __E>(&'de str, &'de1 str, __D, __E);",
       {"impl<'de2, 'de, 'de1, __D, __E> ::calyxo::serde::Deserialize<'de2> for S<'de, 'de1, __D, __E>",
        "fn deserialize<__D1>(deserializer: __D1) -> ::calyxo::__private__::Result<Self, __D1::Error>",
        "where __D1: ::calyxo::serde::Deserializer<'de2>,", "impl<'de2, __S> ::calyxo::serde::de::Visitor<'de2>",
        "fn visit_str<__E1>(self, value: &str) -> ::calyxo::__private__::Result<Self::Value, __E1>"},
       {"<'de>", "<__D>", "<__E>"}},
      {macros::derives::derive_deserialize_fromstr,
       "struct S<__S>(__S);",
       {"struct Helper<__S1>(::calyxo::__private__::PhantomData<__S1>);", "fn deserialize<__D>(deserializer: __D)",
        "impl<'de, __S> ::calyxo::serde::Deserialize<'de> for S<__S>"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::string out = tokens::to_string(c.derive(lex_text(c.item)));
    // The fragments pass through `printed` too; without that a difference in spacing would make a
    // present one look missing, and an absent one would pass unnoticed.
    for (const char* p : c.present) EXPECT_NE(out.find(printed(p)), std::string::npos) << p << "\n in " << out;
    for (const char* a : c.absent) EXPECT_EQ(out.find(printed(a)), std::string::npos) << a << "\n in " << out;
  }
}

// Only the name and the generics matter; the header is the same for every
// kind of item.
TEST(Derives, HeadersForEveryKindOfItem) {
  struct Case {
    Derive derive;
    const char* item;
    const char* header;  // everything up to the impl's body
  };
  // Defaults such as `= u8` and `= 2` must vanish, as Rust doesn't allow them in an impl header.
  // For `U<T: Copy,>` the deserialize impl generics drop the trailing comma while the type
  // generics keep it. The two `W` rows with and without a comma after `Copy` must give the same
  // header.
  const Case cases[] = {
      {macros::derives::derive_serialize_display, "struct Unit;",
       "impl ::calyxo::serde::Serialize for Unit where Self: ::calyxo::__private__::Display"},
      {macros::derives::derive_serialize_display, "pub(crate) enum Never {}",
       "impl ::calyxo::serde::Serialize for Never where Self: ::calyxo::__private__::Display"},
      {macros::derives::derive_serialize_display, "union U<T: Copy = u8> { a: T, b: u8 }",
       "impl<T: Copy> ::calyxo::serde::Serialize for U<T> where Self: ::calyxo::__private__::Display"},
      {macros::derives::derive_serialize_display, "struct W<T> where T: Copy { t: T }",
       "impl<T> ::calyxo::serde::Serialize for W<T> where T: Copy, Self: ::calyxo::__private__::Display"},
      {macros::derives::derive_serialize_display, "struct W<T> where T: Copy, { t: T }",
       "impl<T> ::calyxo::serde::Serialize for W<T> where T: Copy, Self: ::calyxo::__private__::Display"},
      {macros::derives::derive_serialize_display, "struct V<'a, T: 'a, const N: usize = 2>(&'a [T; N]);",
       "impl<'a, T: 'a, const N: usize> ::calyxo::serde::Serialize for V<'a, T, N> "
       "where Self: ::calyxo::__private__::Display"},
      {macros::derives::derive_deserialize_fromstr, "struct Unit;",
       "impl<'de> ::calyxo::serde::Deserialize<'de> for Unit where Self: ::calyxo::__private__::FromStr, "
       "<Self as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display"},
      {macros::derives::derive_deserialize_fromstr, "enum E<'a> { A(&'a str), B }",
       "impl<'de, 'a> ::calyxo::serde::Deserialize<'de> for E<'a> where Self: ::calyxo::__private__::FromStr, "
       "<Self as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display"},
      {macros::derives::derive_deserialize_fromstr, "union U<T: Copy,> { a: T }",
       "impl<'de, T: Copy> ::calyxo::serde::Deserialize<'de> for U<T,> where Self: ::calyxo::__private__::FromStr, "
       "<Self as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display"},
      {macros::derives::derive_deserialize_fromstr, "struct W<T>(T) where T: Copy;",
       "impl<'de, T> ::calyxo::serde::Deserialize<'de> for W<T> where T: Copy, "
       "Self: ::calyxo::__private__::FromStr, "
       "<Self as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display"},
      // Generated parameters take other names (see below); the type's own stay.
      {macros::derives::derive_serialize_display, "struct S<__S>(__S);",
       "impl<__S> ::calyxo::serde::Serialize for S<__S> where Self: ::calyxo::__private__::Display"},
      {macros::derives::derive_deserialize_fromstr, "struct S<'de>(&'de str);",
       "impl<'de1, 'de> ::calyxo::serde::Deserialize<'de1> for S<'de> where Self: ::calyxo::__private__::FromStr, "
       "<Self as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TokenStream out = c.derive(lex_text(c.item));
    // #[automatically_derived] impl ... { body }
    ASSERT_GE(out.size(), 4u) << tokens::to_string(out);
    // These assertions guard the slice below: it drops the `#` and the bracket group of the
    // attribute in front and the brace group of the body at the end. With four tokens at least one
    // is left to compare.
    ASSERT_TRUE(out.back().is_group(tokens::Delimiter::Brace)) << tokens::to_string(out);
    EXPECT_EQ(tokens::to_string(TokenStream(out.begin() + 2, out.end() - 1)), printed(c.header));
  }
}

// The user's pieces keep their spans; everything else is at the call site.
TEST(Derives, SplicedPiecesKeepTheirSpans) {
  // The expected spans are offsets into this text plus one: `Name` starts at offset 7, so its span
  // is 8.
  const std::string text = "struct Name<'a, T: Clone>(&'a T) where T: Copy;";
  // A lifetime's apostrophe and name share one span.
  std::multimap<tokens::SpanId, std::string> input_spans;
  // A multimap is needed because one span can belong to several tokens, as with `'` and `a`; a
  // plain map would keep just the first text.
  for_each_token(lex_text(text), [&](const TokenTree& t) { input_spans.emplace(t.span, t.text); });
  struct Case {
    Derive derive;
    // impl generics (`DeImplGenerics` puts call-site commas after `'de` and
    // `'a`), the name, the type generics and the input's where predicate.
    int from_input;
  };
  // The apostrophe and the name of a lifetime count as two tokens, so `<'a, T: Clone>` is 8. The
  // deserialize form gets a call-site comma after `'a`, which leaves 7. Then come 1 for the name,
  // 6 for `<'a, T>` and 4 for `where T: Copy`, in total 19 and 18.
  const Case cases[] = {{macros::derives::derive_serialize_display, 8 + 1 + 6 + 4},
                        {macros::derives::derive_deserialize_fromstr, 7 + 1 + 6 + 4}};
  for (const Case& c : cases) {
    TokenStream out = c.derive(lex_text(text));
    int from_input = 0;
    bool name_seen = false;
    for_each_token(out, [&](const TokenTree& t) {
      // Generated tokens are skipped here, so the count covers just those that claim to come from
      // the input.
      if (t.span == tokens::kCallSite) return;
      ++from_input;
      auto [first, last] = input_spans.equal_range(t.span);
      bool found = false;
      // Any text recorded under the span will do, since the lookup can't tell which of the tokens
      // sharing it was meant.
      for (auto it = first; it != last; ++it) found = found || it->second == t.text;
      EXPECT_TRUE(found) << t.text << " at " << t.span;
      // Checks the exact place as well, because a matching text alone wouldn't show that the span
      // is that of the definition's name.
      if (t.is_ident("Name")) name_seen = t.span == text.find("Name") + 1;
    });
    EXPECT_TRUE(name_seen);
    EXPECT_EQ(from_input, c.from_input) << tokens::to_string(out);
  }
}

TEST(Derives, CratePathOption) {
  struct Case {
    const char* attrs;
    const char* path;  // the printed crate path every `::calyxo` becomes
  };
  // The path may be given as a string or as bare tokens. An attribute without options leaves the
  // default, and so do those in the last row: only the single-segment `calyxo` is read, not
  // `::calyxo` or `a::calyxo`.
  const Case cases[] = {
      {"#[calyxo(crate = \"::other::path\")]", "::other::path"},
      {"#[calyxo(crate = \"c\")]", "c"},
      {"#[calyxo(crate = \"m::c\")]", "m::c"},
      {"#[calyxo(crate = ::other::path)]", "::other::path"},
      {"#[calyxo]", "::calyxo"},
      {"#[calyxo()] #[calyxo]", "::calyxo"},
      {"#[serde(crate = \"x\")] #[::calyxo(crate = \"y\")] #[a::calyxo(crate = \"z\")]", "::calyxo"},
  };
  struct DeriveCase {
    Derive derive;
    int places;  // where the crate path is spliced
  };
  // These are the occurrences of `::calyxo` in the expected impls above, 4 and 22. A change to the
  // generated code that adds or removes such a path must change the number here.
  const DeriveCase derives[] = {{macros::derives::derive_serialize_display, 4}, {macros::derives::derive_deserialize_fromstr, 22}};
  for (const DeriveCase& d : derives) {
    // The output without any option is the baseline: swapping each `::calyxo` in it for the chosen
    // path must give the same text as the option does.
    const TokenStream plain = d.derive(lex_text("struct S<T> { t: T }"));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.attrs);
      // The field carries its own `crate` option, which must have no effect: the option is taken
      // from the item's attributes only.
      const std::string text = std::string(c.attrs) + " struct S<T> { #[calyxo(crate = \"f\")] t: T }";
      TokenStream out = d.derive(lex_text(text));
      EXPECT_EQ(tokens::to_string(out),
                tokens::to_string(replace_tokens(plain, lex_text("::calyxo"), lex_text(c.path))));
      // A path read from a string literal carries the literal's span.
      std::size_t quote = std::string_view(c.attrs).find('"');
      // Bare paths have no literal whose span could be checked, and rows that keep the default
      // path have a quote only in attributes that are ignored.
      if (quote == std::string_view::npos || std::string_view(c.path) == "::calyxo") continue;
      int at_literal = 0;
      for_each_token(out, [&](const TokenTree& t) {
        // The attributes open the text, so an offset in them is also an offset in the whole input.
        // For `crate = "c"` the quote is at offset 17 and the span is 18.
        if (t.span == quote + 1) ++at_literal;
      });
      // Each token of the path carries the literal's span at each place it is spliced in: `c` is
      // one token, so 4 and 22 are expected.
      EXPECT_EQ(at_literal, d.places * static_cast<int>(lex_text(c.path).size()));
    }
  }
}

TEST(Derives, OptionErrorsReplaceTheImpl) {
  struct Case {
    const char* item;
    std::vector<std::string> errors;
  };
  // Each error reads as message, then line and column, both counted from one. `#[calyxo(` is nine
  // characters long, so the first option starts at column 10 and its value after `crate = ` at 18.
  // A duplicate is reported at the second occurrence. A near miss such as `crat` or `krate` gets a
  // suggestion; `path` doesn't.
  const Case cases[] = {
      {"#[calyxo(crat = \"::c\")]\nstruct S;", {"Unknown field: `crat`. Did you mean `crate`? @ 1:10"}},
      {"#[calyxo(path = \"::c\")]\nstruct S;", {"Unknown field: `path` @ 1:10"}},
      {"#[calyxo(crate = \"::c\")]\n#[calyxo(crate = \"::d\")]\nstruct S;", {"Duplicate field `crate` @ 2:10"}},
      {"#[calyxo = \"x\"]\nstruct S;", {"Name-value arguments are not supported. Use #[calyxo(...)] @ 1:3"}},
      {"#[calyxo(crate = 5)]\nstruct S;", {"Unexpected type `int` @ 1:18"}},
      {"#[calyxo(crate = \"a b\")]\nstruct S;", {"Unknown literal value `a b` @ 1:18"}},
      {"#[calyxo(crate)]\nstruct S;", {"Unexpected meta-item format `word` @ 1:10"}},
      // Every fault is reported, in source order.
      {"#[calyxo(krate = \"a\", \"b\")]\n#[calyxo = 1]\nstruct S;",
       {"Unknown field: `krate`. Did you mean `crate`? @ 1:10", "Unexpected meta-item format `literal` @ 1:23",
        "Name-value arguments are not supported. Use #[calyxo(...)] @ 2:3"}},
  };
  for (Derive derive : {macros::derives::derive_serialize_display, macros::derives::derive_deserialize_fromstr}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item);
      TokenStream out = derive(lex_text(c.item));
      // The whole list is compared, so an extra, missing or reordered error fails the test as
      // well.
      EXPECT_EQ(compile_errors(c.item, out), c.errors) << tokens::to_string(out);
    }
  }
}

TEST(Derives, InputThatIsNotADefinition) {
  const char* text = "fn f() {}";
  for (Derive derive : {macros::derives::derive_serialize_display, macros::derives::derive_deserialize_fromstr}) {
    TokenStream out = derive(lex_text(text));
    // A function can't be derived on, and the input must end in exactly one error. Its wording is
    // left open here.
    EXPECT_EQ(compile_errors(text, out).size(), 1u) << tokens::to_string(out);
  }
}

}  // namespace
