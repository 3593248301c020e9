// The parser's share of the stack: the outermost budget scope on a thread
// narrows the guard's limit to half of what is left (a fixed budget without
// a guard), inner scopes change nothing, and leaving restores the limit.
#include <gtest/gtest.h>

#include <cstddef>

#include "diagnostics/stack_guard.hpp"
#include "support/compiler_thread.hpp"

namespace {

namespace diagnostics = calyxo::diagnostics;

// A frame can hold only so much between two measurements.
constexpr std::size_t kSlack = 16 * 1024;

TEST(StackBudget, OutermostScopeHalvesWhatIsLeftAndRestoresIt) {
  on_compiler_thread([] {
    ASSERT_TRUE(diagnostics::stack_guard_active());
    const std::size_t before = diagnostics::stack_left();
    {
      diagnostics::StackBudgetScope outer;
      const std::size_t half = diagnostics::stack_left();
      EXPECT_LT(half, before / 2 + kSlack);
      EXPECT_GT(half + kSlack, before / 2);
      {
        diagnostics::StackBudgetScope inner;
        EXPECT_GT(diagnostics::stack_left() + kSlack, half);
      }
      EXPECT_GT(diagnostics::stack_left() + kSlack, half);
    }
    EXPECT_GT(diagnostics::stack_left() + kSlack, before);
  });
}

TEST(StackBudget, WithoutAGuardTheFallbackBudgetApplies) {
  // The test's own thread has no guard.
  ASSERT_FALSE(diagnostics::stack_guard_active());
  {
    diagnostics::StackBudgetScope budget;
    ASSERT_TRUE(diagnostics::stack_guard_active());
    EXPECT_LE(diagnostics::stack_left(), diagnostics::kStackFallbackBudget);
    EXPECT_GT(diagnostics::stack_left() + kSlack, diagnostics::kStackFallbackBudget);
  }
  EXPECT_FALSE(diagnostics::stack_guard_active());
}

}  // namespace
