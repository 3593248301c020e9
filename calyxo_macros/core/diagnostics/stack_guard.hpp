// Turns deep recursion into an error instead of a stack overflow. The host
// records the current thread's stack bounds before each macro call; deep
// recursive code asks `stack_exhausted()` and fails cleanly.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace calyxo::diagnostics {

// Where the platform cannot report the thread's stack, the guard allows this
// much below the frame that installs it: well inside the 8 MiB thread the
// compiler runs macros on, whatever the compiler itself used before the call.
inline constexpr std::size_t kStackFallbackBudget = std::size_t{4} << 20;

// The address of the caller's stack frame, near enough (within a frame) to
// measure how deep a recursion went.
inline std::uintptr_t frame_address() {
#if defined(__GNUC__) || defined(__clang__)
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#elif defined(_MSC_VER)
  return reinterpret_cast<std::uintptr_t>(_AddressOfReturnAddress());
#else
  volatile char probe = 0;
  return reinterpret_cast<std::uintptr_t>(&probe);
#endif
}

// Records the calling thread's stack limit (plus a safety margin). Cheap
// enough to call once per macro call.
void init_stack_guard();
// True when less than the safety margin of stack is left (always false when
// the guard was never initialised on this thread and the depth fallback
// passes).
bool stack_exhausted();

// True when a stack limit is recorded for this thread (callers that recurse
// deeply fall back to a fixed budget otherwise).
bool stack_guard_active();

// Bytes between the caller's frame and the recorded limit (0 when exhausted,
// SIZE_MAX when no limit is recorded).
std::size_t stack_left();

// RAII scope that records the stack limit for the current call.
class StackGuardScope {
 public:
  StackGuardScope();
  ~StackGuardScope();
  StackGuardScope(const StackGuardScope&) = delete;
  StackGuardScope& operator=(const StackGuardScope&) = delete;

 private:
  std::uintptr_t saved_;
};

// The outermost one on a thread narrows the limit for its lifetime: the
// recursion below it (a parser) may use half of the stack left where the
// scope starts, or kStackFallbackBudget below it when no limit is recorded
// (but no lower than the platform's limit for this stack, where it has one).
// The trees such a recursion builds are walked again afterwards (copied,
// rewritten, printed, dropped) by frames about as deep, which need the rest.
// Inner scopes change nothing.
class StackBudgetScope {
 public:
  StackBudgetScope();
  ~StackBudgetScope();
  StackBudgetScope(const StackBudgetScope&) = delete;
  StackBudgetScope& operator=(const StackBudgetScope&) = delete;

 private:
  std::uintptr_t saved_;
  bool owner_;
};

}  // namespace calyxo::diagnostics
