// Turns deep recursion into an error instead of a stack overflow. The host
// records the current thread's stack bounds before each macro call; deep
// recursive code asks `stack_exhausted()` and fails cleanly.
#pragma once

#include <cstddef>

namespace calyxo::diagnostics {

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
  const char* saved_;
};

}  // namespace calyxo::diagnostics
