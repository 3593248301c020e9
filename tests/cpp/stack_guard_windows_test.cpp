// The stack guard on Windows, where a thread's stack comes from
// GetCurrentThreadStackLimits: on the 1 MiB a Windows program's threads get
// by default, on the 8 MiB rustc gives the thread that runs macros, and on a
// fiber, whose stack the system reports in place of its thread's (a host that
// grows its stack on Windows switches to fibers).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>

#include "bridge/dispatch.hpp"
#include "diagnostics/stack_guard.hpp"
#include "support/compiler_thread.hpp"
#include "support/deep_nesting.hpp"
#include "support/rust_text.hpp"
#include "tokens/token.hpp"

namespace {

namespace diagnostics = calyxo::diagnostics;
namespace bridge = calyxo::bridge;
using bridge::MacroId;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Inputs nested deeply in the ways the core recurses on: a field's type as
// skip_serializing_none and serde_as walk it, and the type a serde_as
// option's string holds.
struct DeepCase {
  const char* name;
  MacroId id;
  std::string (*item)(int depth);
};

const DeepCase kDeepCases[] = {
    {"field type", MacroId::SkipSerializingNone,
     [](int n) { return "struct S { a: " + nest("Vec<", "u8", ">", n) + ", b: Option<u8> }"; }},
    {"serde_as string", MacroId::SerdeAs,
     [](int n) { return "struct S { #[serde_as(as = \"" + nest("Vec<", "_", ">", n) + "\")] a: u8 }"; }},
    {"parenthesized field type", MacroId::SerdeAs,
     [](int n) { return "struct S { #[serde_as(as = \"_\")] a: " + nest("(", "u8", ")", n) + " }"; }},
};

// What the guard saw on one stack, gathered there and checked by the test
// afterwards.
struct Observed {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
  std::uintptr_t frame = 0;
  std::size_t left = 0;
  bool exhausted = true;
  std::string failures;  // the cases that did not behave, by name
};

bool is_nesting_error(const calyxo::tokens::TokenStream& out) {
  auto errors = compile_error_messages(out);
  return errors && errors->size() == 1 && (*errors)[0] == "nesting too deep";
}

// Runs under a guard the caller installed: records the bounds and what the
// guard makes of them, then expands each case shallow (it must expand) and
// far too deep (it must be the one clean error).
void observe(Observed& seen) {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  seen.low = low;
  seen.high = high;
  seen.frame = diagnostics::frame_address();
  seen.left = diagnostics::stack_left();
  seen.exhausted = diagnostics::stack_exhausted();
  for (const DeepCase& c : kDeepCases) {
    for (int depth : {200, 50000}) {
      auto out = bridge::expand(c.id, {}, lex_text(c.item(depth)));
      bool ok = depth == 200 ? !compile_error_messages(out) : is_nesting_error(out);
      if (ok) continue;
      seen.failures += std::string(c.name) + " at " + std::to_string(depth) + ":";
      if (auto errors = compile_error_messages(out)) {
        for (const std::string& e : *errors) seen.failures += " " + e;
      } else {
        seen.failures += " expanded";
      }
      seen.failures += "; ";
    }
  }
}

// The guard's limit sits a safety margin above the bottom the system
// reports, and the measurement started near the top of that stack.
void expect_bounds_used(const Observed& seen, std::size_t stack) {
  EXPECT_EQ(seen.high - seen.low, stack);
  ASSERT_GT(seen.frame, seen.low);
  ASSERT_LE(seen.frame, seen.high);
  EXPECT_LT(seen.high - seen.frame, 64 * 1024);
  const std::size_t above_bottom = seen.frame - seen.low;
  ASSERT_LT(seen.left, above_bottom);
  const std::size_t kept = above_bottom - seen.left;
  EXPECT_GE(kept, std::size_t{64} << 10);
  EXPECT_LE(kept, std::size_t{512} << 10);
  EXPECT_FALSE(seen.exhausted);
  EXPECT_EQ(seen.failures, "");
}

TEST(StackGuardWindows, DefaultThreadOfOneMebibyte) {
  SKIP_DEEP_IF_SANITIZED();
  Observed seen;
  // A thread created without a size gets the executable's default stack.
  std::thread([&] {
    diagnostics::StackGuardScope guard;
    observe(seen);
  }).join();
  expect_bounds_used(seen, kMiB);
}

TEST(StackGuardWindows, CompilerThreadOfEightMebibytes) {
  SKIP_DEEP_IF_SANITIZED();
  Observed seen;
  on_compiler_thread([&] { observe(seen); }, 8 * kMiB);
  expect_bounds_used(seen, 8 * kMiB);
}

// A parser's budget scope on a thread the host gave no guard: the fixed
// budget would reach below this small stack (and, for a stack in the lowest
// megabytes of the address space, below address zero, leaving it unguarded),
// so the budget stops at the limit the system's bounds give.
TEST(StackGuardWindows, BudgetWithoutAGuardStaysOnTheThreadsStack) {
  SKIP_DEEP_IF_SANITIZED();
  Observed seen;
  bool guarded_before = true;
  std::thread([&] {
    guarded_before = diagnostics::stack_guard_active();
    diagnostics::StackBudgetScope budget;
    observe(seen);
  }).join();
  EXPECT_FALSE(guarded_before);
  expect_bounds_used(seen, kMiB);
}

struct FiberRun {
  LPVOID caller = nullptr;
  Observed seen;
};

void WINAPI fiber_main(LPVOID p) {
  auto* run = static_cast<FiberRun*>(p);
  {
    diagnostics::StackGuardScope guard;
    observe(run->seen);
  }
  SwitchToFiber(run->caller);
}

TEST(StackGuardWindows, OnAFiberTheFibersStackIsMeasured) {
  SKIP_DEEP_IF_SANITIZED();
  FiberRun run;
  Observed thread_seen;
  std::thread([&] {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    thread_seen.low = low;
    thread_seen.high = high;
    run.caller = ConvertThreadToFiber(nullptr);
    if (!run.caller) return;
    LPVOID fiber = CreateFiberEx(0, 2 * kMiB, FIBER_FLAG_FLOAT_SWITCH, fiber_main, &run);
    if (!fiber) return;
    SwitchToFiber(fiber);
    DeleteFiber(fiber);
    ConvertFiberToThread();
  }).join();
  ASSERT_NE(run.caller, nullptr);
  ASSERT_NE(run.seen.high, 0u) << "the fiber did not run";
  EXPECT_TRUE(run.seen.high <= thread_seen.low || run.seen.low >= thread_seen.high)
      << "the fiber reported its thread's stack";
  expect_bounds_used(run.seen, 2 * kMiB);
}

}  // namespace
