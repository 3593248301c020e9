// Inputs that once crashed the core or made it misbehave (found by the
// fuzzers in fuzz/ and by the limit tests), each with the expected outcome.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bridge/abi.h"
#include "bridge/dispatch.hpp"
#include "bridge/records.hpp"
#include "macros/apply/apply.hpp"
#include "macros/serde_as/serde_as.hpp"
#include "macros/skip_serializing_none/skip_serializing_none.hpp"
#include "support/compiler_thread.hpp"
#include "support/input_records.hpp"
#include "support/rust_text.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"
#include "tokens/token.hpp"

// Allocation failure on demand: when `g_allocations_left` reaches zero,
// every further allocation throws std::bad_alloc.
namespace {
long g_allocations_left = -1;  // negative: never fail
}  // namespace

// GCC takes the std::free below for a mismatch with the std::malloc of a
// replaced operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  if (g_allocations_left == 0) throw std::bad_alloc();
  if (g_allocations_left > 0) --g_allocations_left;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

namespace tokens = calyxo::tokens;
namespace bridge = calyxo::bridge;
namespace macros = calyxo::macros;
namespace syntax = calyxo::syntax;
using tokens::TokenStream;

// tokens::to_string printed `r #x` as `r#x` (a raw identifier), `a #[b]` as
// the reserved prefix `a#`, and `1 .2` as the float `1.2`; an invisible
// group's contents ran into their neighbours. The text generated string
// literals hold must lex back to the same tokens.
TEST(Regression, PrintedTokensLexBackToThemselves) {
  for (const char* text : {"r #x", "Option #[a]", "a /** doc */ b", "x 1 .2", "1 .a", "m!(a #b c)"}) {
    TokenStream tokens = lex_text(text);
    syntax::LexResult again = syntax::lex(tokens::to_string(tokens), 1);
    ASSERT_FALSE(again.error) << text << " printed as " << tokens::to_string(tokens);
    EXPECT_TRUE(tokens::tokens_equal(tokens, again.tokens)) << text << " printed as " << tokens::to_string(tokens);
  }
  TokenStream grouped = lex_text("a");
  grouped.push_back(tokens::make_group(tokens::Delimiter::None, lex_text("b")));
  grouped.push_back(tokens::make_group(tokens::Delimiter::None, lex_text("1")));
  grouped.push_back(tokens::make_ident("c"));
  EXPECT_EQ(syntax::lex(tokens::to_string(grouped), 1).tokens.size(), 4u) << tokens::to_string(grouped);
}

// to_string recursed once per group level and overflowed the stack on
// deeply nested groups (an apply pattern whose array length is 60,000
// parentheses: the wildcard test prints the length).
TEST(Regression, PrintingDeepGroupsDoesNotRecurse) {
  on_compiler_thread([] {
    TokenStream tokens = lex_text(repeat("(", 100000) + "1" + repeat(")", 100000));
    EXPECT_EQ(tokens::to_string(tokens).size(), 200001u);
    const std::string len = repeat("(", 60000) + "1" + repeat(")", 60000);
    TokenStream out = macros::apply::apply(lex_text("[_; " + len + "] => #[x]"), lex_text("struct S { a: [u8; " + len + "] }"));
    EXPECT_FALSE(compile_error_messages(out));
    EXPECT_NE(tokens::to_string(out).find("#[x]a"), std::string::npos);
  });
}

// `& & & ... u8` was parsed by tail calls, so the parser's stack check never
// fired, and copying or dropping the type then overflowed the stack. Now the
// chain is limited like any other nesting.
TEST(Regression, ReferenceChainsCountAgainstTheStack) {
  on_compiler_thread([] {
    for (const char* prefix : {"&'a mut ", "*const "}) {
      TokenStream out =
          macros::serde_as::serde_as({}, lex_text("struct S<'a> { #[serde_as(as = \"" + repeat(prefix, 300000) + "_\")] a: u8 }"));
      auto errors = compile_error_messages(out);
      ASSERT_TRUE(errors) << prefix;
      ASSERT_EQ(errors->size(), 1u);
      EXPECT_EQ((*errors)[0], "nesting too deep");
    }
  });
}

// A struct nested deeper than the stack allows was reported as "The
// attribute can only be applied to struct or enum definitions." at the call
// site, and a too deeply nested `as` type as "Unknown literal value" with
// the whole text: both are now "nesting too deep" at the offending token.
TEST(Regression, NestingErrorsAreReportedWhereTheyHappen) {
  on_compiler_thread([] {
    const std::string deep = repeat("Vec<", 100000) + "u8" + repeat(">", 100000);
    const std::string deep_as = repeat("Vec<", 100000) + "_" + repeat(">", 100000);
    const std::string items[] = {
        "struct S { a: " + deep + " }",
        "enum E { A(" + deep + ") }",
    };
    for (const std::string& item : items) {
      for (auto* macro : {&macros::skip_serializing_none::skip_serializing_none, &macros::serde_as::serde_as}) {
        TokenStream out = (*macro)({}, lex_text(item));
        auto errors = compile_error_messages(out);
        ASSERT_TRUE(errors);
        ASSERT_EQ(errors->size(), 1u);
        EXPECT_EQ((*errors)[0], "nesting too deep");
        EXPECT_NE(out[0].span, tokens::kCallSite);
      }
    }
    const std::string text = "struct S { #[serde_as(as = \"" + deep_as + "\")] a: u8 }";
    TokenStream out = macros::serde_as::serde_as({}, lex_text(text));
    auto errors = compile_error_messages(out);
    ASSERT_TRUE(errors);
    ASSERT_EQ(errors->size(), 1u);
    EXPECT_EQ((*errors)[0], "nesting too deep");
    EXPECT_EQ(line_col(text, out[0].span), "1:28");  // the string literal
  });
}

// An argument that arrives inside invisible groups (a `$m:meta` fragment
// passed on through macro after macro) was unwrapped by recursion, one
// frame per group, and 12,000 groups overflowed the stack (found by the
// serde_as fuzzer).
TEST(Regression, ArgumentsInDeeplyNestedInvisibleGroups) {
  on_compiler_thread([] {
    tokens::TokenTree arg = tokens::make_group(tokens::Delimiter::None, lex_text("crate = \"::x\""), 1);
    for (int i = 0; i < 100000; ++i) arg = tokens::make_group(tokens::Delimiter::None, TokenStream{arg}, 1);
    TokenStream out = macros::serde_as::serde_as(TokenStream{arg}, lex_text("struct S { #[serde_as(as = \"_\")] a: u8 }"));
    EXPECT_FALSE(compile_error_messages(out));
    EXPECT_NE(tokens::to_string(out).find("::x::As::<::x::Same>"), std::string::npos) << tokens::to_string(out);
    // One item per group: anything after it is refused at that level.
    TokenStream two = lex_text("crate = \"::x\" schemars");
    arg = tokens::make_group(tokens::Delimiter::None, two, 1);
    for (int i = 0; i < 1000; ++i) arg = tokens::make_group(tokens::Delimiter::None, TokenStream{arg}, 1);
    auto errors = compile_error_messages(macros::serde_as::serde_as(TokenStream{arg}, lex_text("struct S;")));
    ASSERT_TRUE(errors);
    EXPECT_EQ(*errors, std::vector<std::string>{"expected `,`"});
  });
}

// Containment: whatever fails inside, the C ABI returns status 1 with a
// message (the Rust adapter turns it into one compile error at the call
// site, "internal error of calyxo_macros: ..."), never an exception or an
// abort. Here every allocation of a whole expansion fails in turn.
TEST(Regression, AllocationFailureAnywhereIsContained) {
  // Input records (bridge/protocol.h) for `#[serde_as(as = "Vec<_>")] a: Vec<u8>`
  // in a struct, and the argument `crate = "::c"`.
  std::string args, item;
  calyxo::test::encode_input(lex_text("crate = \"::c\""), args);
  calyxo::test::encode_input(lex_text("struct S { #[serde_as(as = \"Vec<_>\")] a: Vec<u8> }"), item);

  auto run = [&](std::uint32_t id, std::string& message) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    std::int32_t status = calyxo_expand(id, reinterpret_cast<const std::uint8_t*>(args.data()), args.size(),
                                        reinterpret_cast<const std::uint8_t*>(item.data()), item.size(), &out, &len);
    g_allocations_left = -1;
    message.assign(out ? reinterpret_cast<const char*>(out) : "", out ? len : 0);
    calyxo_free(out, len);
    return status;
  };
  for (std::uint32_t id = 0; id < bridge::kMacroCount; ++id) {
    std::string message;
    ASSERT_EQ(run(id, message), CALYXO_STATUS_OK) << message;
    bool succeeded = false;
    for (long k = 0; !succeeded && k < 100000; ++k) {
      g_allocations_left = k;
      std::int32_t status = run(id, message);
      if (status == CALYXO_STATUS_OK) {
        succeeded = true;
      } else {
        ASSERT_EQ(status, CALYXO_STATUS_INTERNAL_ERROR);
        // Empty when even the message could not be allocated.
        EXPECT_TRUE(message == "out of memory" || message.empty()) << message;
      }
    }
    EXPECT_TRUE(succeeded) << "macro " << id;
  }
  std::string message;
  EXPECT_EQ(run(bridge::kMacroCount, message), CALYXO_STATUS_INTERNAL_ERROR);
  EXPECT_EQ(message, "unknown macro id");
  bridge::RecordWriter(item).close();  // one close too many
  EXPECT_EQ(run(CALYXO_MACRO_SERDE_AS, message), CALYXO_STATUS_INTERNAL_ERROR);
  EXPECT_EQ(message, "unbalanced input buffer");
}

}  // namespace
