// Limits of the core: deep nesting, wide items, huge literals. Every input
// gives the correct expansion or a clean compile error, never a crash.
//
// Expansions run as inside the compiler: on a thread with rustc's 8 MiB
// stack, under the host's stack guard. Building, comparing and dropping the
// deep inputs happens on that thread too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bridge/abi.h"
#include "bridge/dispatch.hpp"
#include "diagnostics/stack_guard.hpp"
#include "support/compiler_thread.hpp"
#include "support/deep_nesting.hpp"
#include "support/input_records.hpp"
#include "support/rust_text.hpp"
#include "syntax/lexer.hpp"
#include "tokens/token.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace diagnostics = calyxo::diagnostics;
namespace bridge = calyxo::bridge;
using tokens::TokenStream;
using bridge::MacroId;

// What calyxo_expand does around the entry point.
TokenStream expand_guarded(MacroId id, const TokenStream& args, const TokenStream& item) {
  // The guard is a local, so it is in force for the whole call and ends as the result is returned.
  // Callers compare, print and drop the tokens outside it.
  diagnostics::StackGuardScope guard;
  return bridge::expand(id, args, item);
}

// True only for the one error the deep tests accept: a single message with exactly this text,
// placed at a token of the input. The same message at the call site does not count, so
// check_nested then treats it as a wrong expansion. The span is read last, once a message has been
// found, so `out` has a first token.
bool is_nesting_error(const TokenStream& out) {
  auto errors = compile_error_messages(out);
  return errors && errors->size() == 1 && (*errors)[0] == "nesting too deep" && out[0].span != tokens::kCallSite;
}

// `with = "..."` as serde_as writes it for the transformation `as_type`.
std::string with_attribute(std::string_view as_type) {
  // The path goes through the lexer and the printer because it ends up inside a string literal.
  // There spacing is part of the token, so it has to be what the printer gives and not what the
  // caller typed.
  std::string value = tokens::to_string(lex_text("::calyxo::As::<" + std::string(as_type) + ">"));
  return "#[serde(with = \"" + tokens::escape_string(value) + "\")]";
}

// Comes first in the expected output of SerdeAs and Apply, before the item itself.
constexpr const char* kMarker = "#[derive(::calyxo::__private_consume_serde_as_attributes)]";
// Expected on each Option field that SkipSerializingNone changes, after the attributes the field
// already has.
constexpr const char* kSkipNone = "#[serde(skip_serializing_if = \"Option::is_none\")]";

// ---- Deep nesting -------------------------------------------------------

struct NestCase {
  // Used only in failure messages and in the printed depth figures.
  const char* name;
  MacroId id;
  // Plain function pointers, which lambdas without captures convert to. The text for a depth is
  // built only when a test asks for it, on the thread with the chosen stack.
  std::string (*args)(int n);
  std::string (*item)(int n);
  // The expected output; null for the derives, whose output is checked to
  // hold the nested type.
  std::string (*expected)(int n);
  // Up to this depth (what rustc itself gets through) the expansion must
  // succeed; deeper, "nesting too deep" at the offending token is fine too.
  int must_expand;
  // Whether the syntax parser's limit is what bounds this input, so that
  // the deepest input it accepts is also tested.
  bool parser_bound;
};

// Arguments of the cases whose macro takes none; the depth is ignored.
std::string none(int) { return ""; }
// For n = 2 this is `Vec<Vec<u8>>`.
std::string generics(int n) { return nest("Vec<", "u8", ">", n); }
// The adapter for generics(n): the same shape with `_` at the innermost place.
std::string generics_as(int n) { return nest("Vec<", "_", ">", n); }
// What generics_as(n) has to become in the `with` attribute: `_` turns into `::calyxo::Same` and
// the layers around it stay.
std::string generics_same(int n) { return nest("Vec<", "::calyxo::Same", ">", n); }
// For n = 2 this is `((u8))`. check_nested also searches for this text in the output of cases
// without an expected item, so each of those has to contain parens(n) somewhere.
std::string parens(int n) { return nest("(", "u8", ")", n); }
std::string parens_as(int n) { return nest("(", "_", ")", n); }
std::string parens_same(int n) { return nest("(", "::calyxo::Same", ")", n); }

// Shared by the three tests below. A `must_expand` of 0 means the nesting error is accepted at any
// depth, unless the test asks for more. A row with `parser_bound` false is left out of the search
// for the deepest input.
const NestCase kNestCases[] = {
    {"generic arguments", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { a: Option<" + generics(n) + "> }"; },
     [](int n) { return "struct S { " + std::string(kSkipNone) + " a: Option<" + generics(n) + "> }"; }, 3000, true},
    {"parenthesized types", MacroId::SkipSerializingNone, none, [](int n) { return "struct S(" + parens(n) + ");"; },
     [](int n) { return "struct S(" + parens(n) + ");"; }, 10000, true},
    {"slices", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { a: Option<" + nest("[", "u8", "]", n) + "> }"; },
     [](int n) { return "struct S { " + std::string(kSkipNone) + " a: Option<" + nest("[", "u8", "]", n) + "> }"; },
     10000, true},
    {"tuples", MacroId::SkipSerializingNone, none,
     [](int n) { return "enum E { A(" + nest("(", "u8", ",)", n) + ") }"; },
     [](int n) { return "enum E { A(" + nest("(", "u8", ",)", n) + ") }"; }, 3000, true},
    {"arrays", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { a: " + nest("[", "u8", "; 2]", n) + " }"; },
     [](int n) { return "struct S { a: " + nest("[", "u8", "; 2]", n) + " }"; }, 3000, true},
    {"references", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S<'a> { a: " + repeat("&'a mut ", n) + "u8 }"; },
     [](int n) { return "struct S<'a> { a: " + repeat("&'a mut ", n) + "u8 }"; }, 3000, true},
    {"qualified paths", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { a: " + nest("<", "u8", " as T>::A", n) + " }"; },
     [](int n) { return "struct S { a: " + nest("<", "u8", " as T>::A", n) + " }"; }, 3000, true},
    {"Fn sugar", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { a: " + nest("F(", "u8", ") -> u8", n) + " }"; },
     [](int n) { return "struct S { a: " + nest("F(", "u8", ") -> u8", n) + " }"; }, 1000, true},
    {"array length in parentheses", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { a: [u8; " + nest("(", "1", ")", n) + "] }"; },
     [](int n) { return "struct S { a: [u8; " + nest("(", "1", ")", n) + "] }"; }, 0, false},
    {"array length operators", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { a: [u8; " + repeat("1 + -!", n) + "1] }"; },
     [](int n) { return "struct S { a: [u8; " + repeat("1 + -!", n) + "1] }"; }, 0, false},
    {"discriminant calls", MacroId::SkipSerializingNone, none,
     [](int n) { return "enum E { A = " + nest("f(", "1", ")", n) + " }"; },
     [](int n) { return "enum E { A = " + nest("f(", "1", ")", n) + " }"; }, 0, false},
    {"const argument blocks", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { a: A<" + nest("{", "1", "}", n) + "> }"; },
     [](int n) { return "struct S { a: A<" + nest("{", "1", "}", n) + "> }"; }, 0, false},
    {"attribute groups", MacroId::SkipSerializingNone, none,
     [](int n) { return "struct S { #[x" + nest("(", "", ")", n) + "] a: Option<u8> }"; },
     [](int n) {
       // The new attribute goes after the one already there, so the deep group has to be carried
       // over unchanged in front of it.
       return "struct S { #[x" + nest("(", "", ")", n) + "] " + std::string(kSkipNone) + " a: Option<u8> }";
     },
     0, false},
    {"serde_as generic arguments", MacroId::SerdeAs, none,
     [](int n) { return "struct S { #[serde_as(as = \"" + generics_as(n) + "\")] a: " + generics(n) + " }"; },
     [](int n) {
       // The original attribute stays, with `as` written as `r#as` and the string still holding
       // `_`. The `with` attribute follows directly, holding the same nesting around
       // `::calyxo::Same`.
       return std::string(kMarker) + " struct S { #[serde_as(r#as = \"" + generics_as(n) + "\")] " +
              with_attribute(generics_same(n)) + " a: " + generics(n) + " }";
     },
     3000, true},
    {"serde_as parentheses", MacroId::SerdeAs, none,
     [](int n) { return "struct S { #[serde_as(as = \"" + parens_as(n) + "\")] a: " + parens(n) + " }"; },
     [](int n) {
       return std::string(kMarker) + " struct S { #[serde_as(r#as = \"" + parens_as(n) + "\")] " +
              with_attribute(parens_same(n)) + " a: " + parens(n) + " }";
     },
     10000, true},
    // With a derive, the field checks print and respan the adapter too.
    {"serde_as checks of parentheses", MacroId::SerdeAs, none,
     [](int n) {
       // The field type is parens(n) itself, which is the text check_nested looks for in the
       // output.
       return "#[derive(Serialize, Deserialize)] struct S { #[serde_as(as = \"" + parens_as(n) +
              "\")] a: " + parens(n) + " }";
     },
     nullptr, 10000, true},
    {"serde_as checks of generic arguments", MacroId::SerdeAs, none,
     [](int n) {
       // The second field has no adapter. It is there to bring parens(n) into the output, since
       // the annotated field holds only `Vec` layers and check_nested would find nothing to match.
       return "#[derive(Serialize)] enum E { A(#[serde_as(as = \"" + generics_as(n) + "\")] " + generics(n) + ", (" +
              parens(n) + ")) }";
     },
     nullptr, 3000, true},
    {"serde_as references", MacroId::SerdeAs, none,
     [](int n) {
       // For n = 1 the adapter is `&'a mut _` on a field of type `&'a mut u8`.
       return "struct S<'a> { #[serde_as(as = \"" + repeat("&'a mut ", n) + "_\")] a: " + repeat("&'a mut ", n) +
              "u8 }";
     },
     [](int n) {
       // The references and their lifetimes stay in the `with` path; only the final `_` is
       // replaced.
       return std::string(kMarker) + " struct S<'a> { #[serde_as(r#as = \"" + repeat("&'a mut ", n) + "_\")] " +
              with_attribute(repeat("&'a mut ", n) + "::calyxo::Same") + " a: " + repeat("&'a mut ", n) + "u8 }";
     },
     3000, true},
    {"apply patterns", MacroId::Apply,
     [](int n) { return generics_as(n) + " => #[serde(default)], " + parens_as(n) + " => #[x]"; },
     [](int n) { return "struct S { a: " + generics(n) + ", b: " + parens(n) + " }"; },
     [](int n) {
       // Each pattern has to be followed down to its innermost `_` and match just one field: the
       // `Vec` pattern gives `a` its attribute, the parentheses give `b` the other.
       return std::string(kMarker) + " struct S { #[serde(default)] a: " + generics(n) + ", #[x] b: " + parens(n) +
              " }";
     },
     3000, true},
    {"apply attribute groups", MacroId::Apply, [](int n) { return "u8 => #[x" + nest("[", "", "]", n) + "]"; },
     [](int) { return std::string("struct S { a: u8 }"); },
     [](int n) { return std::string(kMarker) + " struct S { #[x" + nest("[", "", "]", n) + "] a: u8 }"; }, 0, false},
    {"SerializeDisplay generics", MacroId::DeriveSerializeDisplay, none,
     [](int n) { return "struct S<T = " + generics(n) + "> where " + parens(n) + ": Sized { a: T }"; }, nullptr, 3000,
     true},
    {"DeserializeFromStr generics", MacroId::DeriveDeserializeFromStr, none,
     [](int n) { return "struct S<'a, T = " + generics(n) + "> where " + parens(n) + ": Sized { a: &'a T }"; }, nullptr,
     3000, true},
};

// Checks one expansion at depth n; false when it was the nesting error,
// which is a failure up to depth `must_expand` (or the case's own).
bool check_nested(const NestCase& c, int n, int must_expand = 0) {
  // Both inputs are lexed before the guarded call, so only the expansion itself runs under the
  // stack guard.
  TokenStream args = lex_text(c.args(n));
  TokenStream item = lex_text(c.item(n));
  TokenStream out = expand_guarded(c.id, args, item);
  if (is_nesting_error(out)) {
    // The comparison is strict, so the limit itself must still expand. With a `must_expand` of
    // 3000, the error fails the test at 3000 levels and is accepted at 10000. A larger value from
    // the caller overrides the one in the table.
    EXPECT_GT(n, std::max(must_expand, c.must_expand)) << c.name << ": " << n << " levels must expand";
    return false;
  }
  if (c.expected) {
    // No serde derive on these items: the macros add their warning.
    std::string expected = c.expected(n);
    // The warning stands after the item. Apply adds none, so its expected text is left as it is.
    if (c.id == MacroId::SkipSerializingNone) expected += placement_warning("skip_serializing_none");
    if (c.id == MacroId::SerdeAs) expected += placement_warning("serde_as");
    EXPECT_TRUE(tokens::tokens_equal(out, lex_text(expected))) << c.name << " at " << n << " levels";
  } else {
    // Other compile errors than the nesting one are failures here. The nested type is lexed and
    // printed before the search, so that both sides have the printer's spacing.
    std::string text = tokens::to_string(out);
    EXPECT_FALSE(compile_error_messages(out)) << c.name << " at " << n << " levels";
    EXPECT_NE(text.find(tokens::to_string(lex_text(parens(n)))), std::string::npos) << c.name << " at " << n;
  }
  // Says only that the depth was not rejected. It is true even if a comparison above failed, so a
  // wrong expansion marks the test as failed without misleading the search for the limit.
  return true;
}

TEST(Limits, DeepNestingExpandsOrFailsCleanly) {
  on_compiler_thread([] {
    for (const NestCase& c : kNestCases) {
      // 3000 and 10000 are also values of `must_expand` in the table, so those limits are tested
      // exactly at the edge. 50000 is above all of them: there either outcome passes, as long as
      // an expansion is correct.
      for (int n : {3000, 10000, 50000}) check_nested(c, n);
    }
  });
}

// calyxo-expand, our own program, runs the core on a 1 GiB stack: there
// every case expands at 50,000 levels.
TEST(Limits, FiftyThousandLevelsOnALargeStack) {
  on_compiler_thread(
      [] {
        // Passing 50000 as the required depth turns the nesting error into a failure for every
        // case, including those with a `must_expand` of 0.
        for (const NestCase& c : kNestCases) check_nested(c, 50000, 50000);
      },
      std::size_t{1} << 30);
}

// At (about) the deepest input the parser accepts, everything after
// parsing (rewriting, copying, printing, dropping) still fits on the stack,
// and a little deeper is the clean error.
TEST(Limits, DeepestParsedInputStillExpands) {
  on_compiler_thread([] {
    for (const NestCase& c : kNestCases) {
      if (!c.parser_bound) continue;
      // The search starts from the assumption that 1000 levels expand; the first depth tried is
      // 2000. `bad` stays 0 until a depth is rejected.
      int ok = 1000;
      int bad = 0;
      while (bad == 0) {
        int n = ok * 2;
        if (check_nested(c, n))
          ok = n;
        else
          bad = n;
        // Ends the doubling when nothing is ever rejected. The depths are 1000 times a power of
        // two, so the last one tried is 8,192,000, the first above 1 << 22 (4,194,304).
        if (ok >= (1 << 22)) break;
      }
      // Without a rejected depth the bisection has no upper end. The assertion returns from the
      // lambda, so the remaining cases are not run after it.
      ASSERT_NE(bad, 0) << c.name << ": no depth limit found";
      // Close enough to the edge: the stack's margin is far larger than
      // what 1/64 of the depth takes.
      while (bad - ok > std::max(1, ok / 64)) {
        int mid = ok + (bad - ok) / 2;
        if (check_nested(c, mid))
          ok = mid;
        else
          bad = mid;
      }
      // Both ends are run again, so the limit has to hold on a repeated run. This also covers an
      // `ok` that is still the untried 1000.
      EXPECT_TRUE(check_nested(c, ok)) << c.name;
      EXPECT_FALSE(check_nested(c, bad)) << c.name;
      // The figures depend on the optimisation level (frame sizes): shown
      // with `ctest -V -R DeepestParsed`.
      std::printf("%s: %d levels expand, %d are rejected\n", c.name, ok, bad);
    }
  });
}

// Invisible groups (the form of `macro_rules` fragments) cannot be written
// as text: build them.
TEST(Limits, NestedInvisibleGroups) {
  on_compiler_thread([] {
    for (int n : {3000, 10000, 50000}) {
      tokens::TokenTree ty = tokens::make_ident("u8", 1);
      // Wraps from the inside out. Each group gets its own span, from 2 for the innermost to n + 1
      // for the outermost, because is_nesting_error accepts only an error that is not at the call
      // site.
      for (int i = 0; i < n; ++i)
        ty = tokens::make_group(tokens::Delimiter::None, TokenStream{ty}, static_cast<tokens::SpanId>(i + 2));
      TokenStream option = lex_text("Option");
      // The angle brackets are pushed as separate tokens, since the invisible group between them
      // has no text that could be lexed along with them.
      option.push_back(tokens::make_punct('<'));
      option.push_back(ty);
      option.push_back(tokens::make_punct('>'));
      TokenStream body = lex_text("a:");
      body.insert(body.end(), option.begin(), option.end());
      TokenStream item = lex_text("struct S");
      item.push_back(tokens::make_group(tokens::Delimiter::Brace, body));
      TokenStream out = expand_guarded(MacroId::SkipSerializingNone, {}, item);
      // No minimum depth here: the nesting error is accepted at all three.
      if (is_nesting_error(out)) continue;
      TokenStream expected_body = lex_text(kSkipNone);
      // `body` was copied into the item, so it can be used again: the expected field is the
      // attribute followed by the very same tokens.
      expected_body.insert(expected_body.end(), body.begin(), body.end());
      TokenStream expected = lex_text("struct S");
      expected.push_back(tokens::make_group(tokens::Delimiter::Brace, expected_body));
      TokenStream warning = lex_text(placement_warning("skip_serializing_none"));
      expected.insert(expected.end(), warning.begin(), warning.end());
      EXPECT_TRUE(tokens::tokens_equal(out, expected)) << n << " levels";
    }
  });
}

// ---- Wide input ---------------------------------------------------------

TEST(Limits, HundredThousandFields) {
  on_compiler_thread([] {
    constexpr int kFields = 100000;
    std::string fields, with_skip, serde_as_fields, serde_as_expected, applied;
    for (int i = 0; i < kFields; ++i) {
      std::string name = "f" + std::to_string(i);
      // Even fields are `u8` and odd ones `Option<u8>`, so that half the fields must change and
      // half must stay as they are.
      std::string ty = i % 2 ? "Option<u8>" : "u8";
      fields += name + ": " + ty + ", ";
      // Only the odd fields gain the attribute: `f0: u8` stays, while `f1: Option<u8>` gets
      // kSkipNone in front.
      with_skip += (i % 2 ? std::string(kSkipNone) : std::string()) + " " + name + ": " + ty + ", ";
      serde_as_fields += "#[serde_as(as = \"_\")] " + name + ": " + ty + ", ";
      serde_as_expected +=
          "#[serde_as(r#as = \"_\")] " + with_attribute("::calyxo::Same") + " " + name + ": " + ty + ", ";
      // The pattern `Option<_>` given to Apply below matches the odd fields only.
      applied += (i % 2 ? "#[x] " : "") + name + ": " + ty + ", ";
    }
    EXPECT_TRUE(
        tokens::tokens_equal(expand_guarded(MacroId::SkipSerializingNone, {}, lex_text("struct S { " + fields + "}")),
                             lex_text("struct S { " + with_skip + "}" + placement_warning("skip_serializing_none"))));
    EXPECT_TRUE(tokens::tokens_equal(
        expand_guarded(MacroId::SerdeAs, {}, lex_text("struct S { " + serde_as_fields + "}")),
        lex_text(std::string(kMarker) + " struct S { " + serde_as_expected + "}" + placement_warning("serde_as"))));
    EXPECT_TRUE(tokens::tokens_equal(
        expand_guarded(MacroId::Apply, lex_text("Option<_> => #[x]"), lex_text("struct S { " + fields + "}")),
        lex_text(std::string(kMarker) + " struct S { " + applied + "}")));
    // For the derives it is enough that there is output and that it holds no compile error.
    for (MacroId id : {MacroId::DeriveSerializeDisplay, MacroId::DeriveDeserializeFromStr}) {
      TokenStream out = expand_guarded(id, {}, lex_text("struct S { " + fields + "}"));
      EXPECT_FALSE(out.empty());
      EXPECT_FALSE(compile_error_messages(out));
    }
    // Every failing field is reported, in order.
    std::string failing;
    // `serialize_always` on a field that is not an Option is an error, so each field must give one
    // message.
    for (int i = 0; i < kFields; ++i) failing += "#[serialize_always] f" + std::to_string(i) + ": u8, ";
    auto errors =
        compile_error_messages(expand_guarded(MacroId::SkipSerializingNone, {}, lex_text("struct S { " + failing + "}")));
    // An assertion, because the optional is dereferenced on the next line.
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->size(), static_cast<std::size_t>(kFields));
    // A wide enum.
    std::string variants;
    for (int i = 0; i < kFields; ++i) variants += "V" + std::to_string(i) + "(Option<u8>), ";
    TokenStream out = expand_guarded(MacroId::SkipSerializingNone, {}, lex_text("enum E { " + variants + "}"));
    EXPECT_FALSE(compile_error_messages(out));
    // Compares printed lengths instead of tokens. Every variant has one Option field, so the
    // output must be as long as the printed input and warning plus 100000 printed attributes.
    EXPECT_EQ(
        tokens::to_string(out).size(),
        tokens::to_string(lex_text("enum E { " + variants + "}" + placement_warning("skip_serializing_none"))).size() +
            kFields * tokens::to_string(lex_text(kSkipNone)).size());
  });
}

TEST(Limits, TenMegabyteStringLiteral) {
  on_compiler_thread([] {
    // 10u << 20 is 10,485,760 characters.
    const std::string big(10u << 20, 'x');
    const std::string lit = "\"" + big + "\"";
    // Carried through untouched.
    EXPECT_TRUE(tokens::tokens_equal(
        expand_guarded(MacroId::SkipSerializingNone, {}, lex_text("struct S { #[doc = " + lit + "] a: Option<u8> }")),
        lex_text("struct S { #[doc = " + lit + "] " + std::string(kSkipNone) + " a: Option<u8> }" +
                 placement_warning("skip_serializing_none"))));
    // Here the literal comes in through the macro's arguments and is copied from there to the
    // field.
    EXPECT_TRUE(tokens::tokens_equal(
        expand_guarded(MacroId::Apply, lex_text("u8 => #[doc = " + lit + "]"), lex_text("struct S { a: u8 }")),
        lex_text(std::string(kMarker) + " struct S { #[doc = " + lit + "] a: u8 }")));
    // Read as a type: ten megabytes of whitespace around `_`.
    const std::string spaced = "\"" + std::string(5u << 20, ' ') + "_" + std::string(5u << 20, ' ') + "\"";
    TokenStream out =
        expand_guarded(MacroId::SerdeAs, {}, lex_text("struct S { #[serde_as(as = " + spaced + ")] a: u8 }"));
    // The whitespace is skipped when the string is read as a type, so the `with` path is that of a
    // plain `_`. The literal in the kept attribute still has all of its spaces.
    EXPECT_TRUE(tokens::tokens_equal(
        out, lex_text(std::string(kMarker) + " struct S { #[serde_as(r#as = " + spaced + ")] " +
                      with_attribute("::calyxo::Same") + " a: u8 }" + placement_warning("serde_as"))));
    // Ten megabytes that do not parse as a type: one error, at the literal.
    auto errors = compile_error_messages(expand_guarded(
        MacroId::SerdeAs, {}, lex_text("struct S { #[serde_as(as = \"" + big + " " + big + "\")] a: u8 }")));
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->size(), 1u);
    // As a derive's crate path.
    out = expand_guarded(MacroId::DeriveSerializeDisplay, {},
                         lex_text("#[calyxo(crate = \"" + std::string(10u << 20, ' ') + "::c\")] struct S;"));
    EXPECT_FALSE(compile_error_messages(out));
    // The path was read as tokens and not pasted as text: `::c` stands directly before
    // `::serde::Serialize`.
    EXPECT_NE(tokens::to_string(out).find("::c::serde::Serialize"), std::string::npos);
  });
}

TEST(Limits, TenThousandAttributesOnOneField) {
  on_compiler_thread([] {
    constexpr int kAttrs = 10000;
    const std::string docs = repeat("#[doc = \"line\"] ", kAttrs);
    // The new attribute has to land behind all ten thousand existing ones, directly before the
    // field name.
    EXPECT_TRUE(tokens::tokens_equal(
        expand_guarded(MacroId::SkipSerializingNone, {}, lex_text("struct S { " + docs + "a: Option<u8> }")),
        lex_text("struct S { " + docs + kSkipNone + " a: Option<u8> }" + placement_warning("skip_serializing_none"))));
    const std::string renames = repeat("#[serde(rename = \"b\")] ", kAttrs);
    // The unrelated serde attributes stay in place and in order in front of the adapter.
    EXPECT_TRUE(tokens::tokens_equal(
        expand_guarded(MacroId::SerdeAs, {}, lex_text("struct S { " + renames + "#[serde_as(as = \"_\")] a: u8 }")),
        lex_text(std::string(kMarker) + " struct S { " + renames + "#[serde_as(r#as = \"_\")] " +
                 with_attribute("::calyxo::Same") + " a: u8 }" + placement_warning("serde_as"))));
    // Ten thousand times the same option: each repetition is reported.
    auto errors = compile_error_messages(expand_guarded(
        MacroId::SerdeAs, {}, lex_text("struct S { " + repeat("#[serde_as(as = \"_\")] ", kAttrs) + "a: u8 }")));
    ASSERT_TRUE(errors);
    // The first `as` is the valid one and the others repeat it, so 10000 attributes give 9999
    // errors.
    EXPECT_EQ(errors->size(), static_cast<std::size_t>(kAttrs - 1));
    EXPECT_TRUE(tokens::tokens_equal(
        expand_guarded(MacroId::Apply, lex_text("u8 => #[x]"), lex_text("struct S { " + docs + "a: u8 }")),
        lex_text(std::string(kMarker) + " struct S { " + docs + "#[x] a: u8 }")));
    // And ten thousand attributes to apply.
    const std::string many = repeat("#[x] ", kAttrs);
    // A single rule carries all the attributes, and the one matching field must receive the whole
    // list.
    EXPECT_TRUE(
        tokens::tokens_equal(expand_guarded(MacroId::Apply, lex_text("u8 => " + many), lex_text("struct S { a: u8 }")),
                           lex_text(std::string(kMarker) + " struct S { " + many + "a: u8 }")));
  });
}

// ---- Through the C ABI ----------------------------------------------------

TEST(Limits, LargeInputThroughTheAbi) {
  on_compiler_thread([] {
    const std::string big(10u << 20, 'x');
    std::string fields;
    for (int i = 0; i < 100000; ++i) fields += "f" + std::to_string(i) + ": Option<u8>, ";
    // Long literal, many fields, then deep nesting at two depths. Only the status and the length
    // are checked below, so the 50000-level item may come back as an expansion or as the nesting
    // error in token form.
    const std::string items[] = {
        "struct S { #[doc = \"" + big + "\"] a: Option<u8> }",
        "struct S { " + fields + "}",
        "struct S { a: Option<" + parens(10000) + "> }",
        "struct S { a: Option<" + parens(50000) + "> }",
    };
    for (const std::string& text : items) {
      // A fresh buffer for each item; it has to stay alive during the call, which reads from it
      // through a raw pointer.
      std::string buf;
      calyxo::test::encode_input(lex_text(text), buf);
      std::uint8_t* out = nullptr;
      std::size_t len = 0;
      // A null pointer with length 0 stands for empty macro arguments.
      std::int32_t status = calyxo_expand(static_cast<std::uint32_t>(MacroId::SkipSerializingNone), nullptr, 0,
                                          reinterpret_cast<const std::uint8_t*>(buf.data()), buf.size(), &out, &len);
      // With a non-zero status the output bytes are shown as the failure text. With status 0 they
      // are encoded tokens, so the length is cut to 0.
      EXPECT_EQ(status, 0) << std::string(reinterpret_cast<char*>(out), status ? len : 0);
      EXPECT_GT(len, 0u);
      // The output buffer belongs to the caller and goes back with the length it came with, after
      // a failed status as well. It is released last because the checks above still read it.
      calyxo_free(out, len);
    }
  });
}

}  // namespace
