// The stack guard when the code runs on a stack the thread's bounds do not
// describe: a host may switch to a segment of its own (as a growable-stack
// library does). The guard must not compare against the thread's stack
// there, but measure its fallback budget from the current frame.
#include <gtest/gtest.h>
#include <ucontext.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "diagnostics/stack_guard.hpp"
#include "tokens/token.hpp"
#include "bridge/dispatch.hpp"
#include "support/deep_nesting.hpp"
#include "support/rust_text.hpp"

namespace {

namespace diagnostics = calyxo::diagnostics;
namespace bridge = calyxo::bridge;

constexpr std::size_t kSegment = std::size_t{8} << 20;

struct Segment {
  ucontext_t caller{};
  ucontext_t callee{};
  void (*work)() = nullptr;
};
Segment* g_segment = nullptr;

void trampoline() { g_segment->work(); }

// Runs `work` on a heap-allocated stack of kSegment bytes.
void on_segment(void (*work)()) {
  std::unique_ptr<char[]> stack(new char[kSegment]);
  Segment seg;
  seg.work = work;
  g_segment = &seg;
  ASSERT_EQ(getcontext(&seg.callee), 0);
  seg.callee.uc_stack.ss_sp = stack.get();
  seg.callee.uc_stack.ss_size = kSegment;
  seg.callee.uc_link = &seg.caller;
  makecontext(&seg.callee, trampoline, 0);
  ASSERT_EQ(swapcontext(&seg.caller, &seg.callee), 0);
  g_segment = nullptr;
}

struct Observed {
  bool active = false;
  std::size_t left = 0;
  bool exhausted = true;
  bool deep_is_error = false;
  bool shallow_expands = false;
} g_seen;

TEST(StackGuard, OnAForeignStackSegmentMeasuresTheFallbackBudget) {
  SKIP_DEEP_IF_SANITIZED();
  g_seen = Observed{};
  on_segment([] {
    diagnostics::StackGuardScope guard;
    g_seen.active = diagnostics::stack_guard_active();
    g_seen.left = diagnostics::stack_left();
    g_seen.exhausted = diagnostics::stack_exhausted();
    for (int depth : {500, 50000}) {
      std::string ty = nest("Vec<", "u8", ">", depth);
      auto out =
          bridge::expand(bridge::MacroId::SkipSerializingNone, {}, lex_text("struct S { a: " + ty + ", b: Option<u8> }"));
      auto errors = compile_error_messages(out);
      if (depth == 500) g_seen.shallow_expands = !errors;
      if (depth == 50000) g_seen.deep_is_error = errors && errors->size() == 1 && (*errors)[0] == "nesting too deep";
    }
  });
  EXPECT_TRUE(g_seen.active);
  // The thread's own stack would leave either nothing or far more. The
  // frames around the measurements differ by less than a page.
  EXPECT_LT(g_seen.left, diagnostics::kStackFallbackBudget + 4096);
  EXPECT_GT(g_seen.left, diagnostics::kStackFallbackBudget - 64 * 1024);
  EXPECT_FALSE(g_seen.exhausted);
  EXPECT_TRUE(g_seen.shallow_expands);
  EXPECT_TRUE(g_seen.deep_is_error);
}

}  // namespace
