#include "diagnostics/stack_guard.hpp"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace calyxo::diagnostics {
namespace {
// Keep this much stack free for the frames that run after the check
// (printing, error building) and for the host itself.
constexpr std::size_t kMargin = 256 * 1024;
// A plain pointer: trivially destructible, so safe in long-lived threads.
thread_local const char* t_stack_limit = nullptr;

const char* current_limit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  void* addr = nullptr;
  std::size_t size = 0;
  const char* limit = nullptr;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 2 * kMargin)
    limit = static_cast<const char*>(addr) + kMargin;
  pthread_attr_destroy(&attr);
  return limit;
}
}  // namespace

void init_stack_guard() { t_stack_limit = current_limit(); }

bool stack_guard_active() { return t_stack_limit != nullptr; }

bool stack_exhausted() {
  const char* limit = t_stack_limit;
  if (!limit) return false;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return here < limit;
}

std::size_t stack_left() {
  const char* limit = t_stack_limit;
  if (!limit) return SIZE_MAX;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return here > limit ? static_cast<std::size_t>(here - limit) : 0;
}

StackGuardScope::StackGuardScope() : saved_(t_stack_limit) { t_stack_limit = current_limit(); }
StackGuardScope::~StackGuardScope() { t_stack_limit = saved_; }

}  // namespace calyxo::diagnostics
