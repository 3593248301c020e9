// The stack guard where the platform cannot report a thread's stack: it
// measures a fixed budget from the frame that installs it.
//
// This program compiles the guard itself with only that path enabled. Its
// definitions come first on the link line, so the linker takes the guard
// from here rather than from the core library, and every core function this
// test calls runs under the fallback guard.
#define CALYXO_STACK_GUARD_FALLBACK 1
#include "diagnostics/stack_guard.cpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bridge/dispatch.hpp"
#include "support/compiler_thread.hpp"
#include "support/deep_nesting.hpp"
#include "support/rust_text.hpp"
#include "tokens/token.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace diagnostics = calyxo::diagnostics;
namespace bridge = calyxo::bridge;
using tokens::TokenStream;

// The frames between the scope and a measurement hold less than this.
constexpr std::size_t kSlack = 64 * 1024;
// A measurement may sit a little above the frame that set the limit.
constexpr std::size_t kAbove = 4096;

TEST(StackGuardFallback, BudgetIsMeasuredFromTheInstallingFrame) {
  on_compiler_thread([] {
    // on_compiler_thread has installed a guard a few frames up.
    ASSERT_TRUE(diagnostics::stack_guard_active());
    std::size_t left = diagnostics::stack_left();
    EXPECT_LT(left, diagnostics::kStackFallbackBudget + kAbove);
    EXPECT_GT(left, diagnostics::kStackFallbackBudget - kSlack);
    EXPECT_FALSE(diagnostics::stack_exhausted());
  });
}

TEST(StackGuardFallback, ScopesNestAndRestore) {
  on_compiler_thread([] {
    std::size_t outer = diagnostics::stack_left();
    {
      diagnostics::StackGuardScope inner;
      // A scope measures from its own frame, not the outer one's.
      std::size_t left = diagnostics::stack_left();
      EXPECT_LT(left, diagnostics::kStackFallbackBudget + kAbove);
      EXPECT_GT(left, diagnostics::kStackFallbackBudget - kSlack);
    }
    std::size_t after = diagnostics::stack_left();
    EXPECT_LE(after > outer ? after - outer : outer - after, kSlack);
  });
  // This thread never installed a guard.
  EXPECT_FALSE(diagnostics::stack_guard_active());
  EXPECT_EQ(diagnostics::stack_left(), SIZE_MAX);
  EXPECT_FALSE(diagnostics::stack_exhausted());
}

// Recurses until the guard says stop; returns the depth reached.
int recurse_until_exhausted(int depth) {
  volatile char frame[512];
  frame[0] = 1;
  int reached = diagnostics::stack_exhausted() ? depth : recurse_until_exhausted(depth + 1);
  // Touching the frame after the call keeps it a real, non-tail call.
  frame[1] = frame[0];
  return reached;
}

TEST(StackGuardFallback, StopsRecursionWithinTheBudget) {
  SKIP_DEEP_IF_SANITIZED();
  on_compiler_thread([] {
    int depth = recurse_until_exhausted(0);
    // About the budget's worth of 512-byte frames: the guard stopped the
    // recursion, and not long before the budget was used.
    EXPECT_GT(depth, static_cast<int>(diagnostics::kStackFallbackBudget / 2 / 1024));
    EXPECT_LT(depth, static_cast<int>(diagnostics::kStackFallbackBudget / 512) + 1);
  });
}

// The macros on input deeper than any budget: a clean "nesting too deep" on
// the compiler's 8 MiB thread, and ordinary depths still expand.
TEST(StackGuardFallback, DeepInputGivesNestingErrorAndShallowInputExpands) {
  SKIP_DEEP_IF_SANITIZED();
  struct Case {
    int depth;
    bool expands;
  };
  const Case cases[] = {{1000, true}, {50000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    on_compiler_thread([&] {
      std::string ty = nest("Vec<", "u8", ">", c.depth);
      TokenStream item = lex_text("struct S { a: " + ty + ", b: Option<u8> }");
      TokenStream out;
      {
        diagnostics::StackGuardScope guard;
        out = bridge::expand(bridge::MacroId::SkipSerializingNone, {}, item);
      }
      auto errors = compile_error_messages(out);
      if (c.expands) {
        EXPECT_FALSE(errors) << print_tokens(out).substr(0, 200);
        EXPECT_NE(print_tokens(out).find("skip_serializing_if"), std::string::npos);
      } else {
        ASSERT_TRUE(errors);
        ASSERT_EQ(errors->size(), 1u);
        EXPECT_EQ((*errors)[0], "nesting too deep");
      }
    });
  }
}

}  // namespace
