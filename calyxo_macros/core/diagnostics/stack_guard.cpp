#include "diagnostics/stack_guard.hpp"

// The one place in the core that asks the platform about the thread's
// stack. Each platform gives the bounds of the calling thread's stack its own
// way; where none does (or the answer does not contain the current frame, as
// on a stack segment the host switched to), the guard measures a fixed budget
// from the frame that installs it.
#if defined(CALYXO_STACK_GUARD_FALLBACK)
#define CALYXO_STACK_BOUNDS_NONE 1
#elif defined(_WIN32)
#define CALYXO_STACK_BOUNDS_WINDOWS 1
#elif defined(__APPLE__)
#define CALYXO_STACK_BOUNDS_APPLE 1
#elif defined(__OpenBSD__)
#define CALYXO_STACK_BOUNDS_OPENBSD 1
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#define CALYXO_STACK_BOUNDS_FREEBSD 1
#elif defined(__linux__) || defined(__NetBSD__) || defined(__Fuchsia__) || defined(__HAIKU__)
// glibc, musl, bionic and NetBSD's libpthread all have pthread_getattr_np.
#define CALYXO_STACK_BOUNDS_GETATTR 1
#else
#define CALYXO_STACK_BOUNDS_NONE 1
#endif

#if defined(CALYXO_STACK_BOUNDS_WINDOWS)
// Declared here rather than through <windows.h>, whose macros would leak
// into the rest of a unity translation unit. Windows 8 and later.
#if defined(_WIN64)
using calyxo_ulong_ptr = unsigned long long;
#else
using calyxo_ulong_ptr = unsigned long;
#endif
extern "C" __declspec(dllimport) void __stdcall GetCurrentThreadStackLimits(calyxo_ulong_ptr* low,
                                                                            calyxo_ulong_ptr* high);
#elif defined(CALYXO_STACK_BOUNDS_APPLE) || defined(CALYXO_STACK_BOUNDS_GETATTR)
#include <pthread.h>
#elif defined(CALYXO_STACK_BOUNDS_OPENBSD)
#include <pthread.h>
#include <pthread_np.h>
#include <signal.h>
#elif defined(CALYXO_STACK_BOUNDS_FREEBSD)
#include <pthread.h>
#include <pthread_np.h>
#endif

#include <cstdint>

namespace calyxo::diagnostics {
namespace {
// The lowest address the guarded code may reach (0 when there is no guard),
// and whether a budget scope has narrowed it. Plain values: trivially
// destructible, so safe in long-lived threads; addresses are compared as
// integers since they belong to no one object.
struct GuardState {
  std::uintptr_t limit = 0;
  bool budgeted = false;
};
thread_local GuardState t_guard;

#if !defined(CALYXO_STACK_BOUNDS_NONE)
// Keep this much stack free for the frames that run after the check
// (printing, error building) and for the host itself.
constexpr std::size_t kMargin = 256 * 1024;

struct Bounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

#if !defined(CALYXO_STACK_BOUNDS_WINDOWS)
std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
#endif

// The calling thread's stack as the platform reports it; empty when it
// cannot tell.
Bounds platform_bounds() {
  Bounds b;
#if defined(CALYXO_STACK_BOUNDS_WINDOWS)
  calyxo_ulong_ptr low = 0;
  calyxo_ulong_ptr high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  b.low = static_cast<std::uintptr_t>(low);
  b.high = static_cast<std::uintptr_t>(high);
#elif defined(CALYXO_STACK_BOUNDS_APPLE)
  pthread_t self = pthread_self();
  // The address is the stack's top: stacks grow down from it.
  std::uintptr_t top = address(pthread_get_stackaddr_np(self));
  std::size_t size = pthread_get_stacksize_np(self);
  if (top && size < top) {
    b.low = top - size;
    b.high = top;
  }
#elif defined(CALYXO_STACK_BOUNDS_OPENBSD)
  stack_t ss;
  if (pthread_stackseg_np(pthread_self(), &ss) == 0 && ss.ss_sp) {
    // ss_sp is the stack's top.
    std::uintptr_t top = address(ss.ss_sp);
    if (ss.ss_size < top) {
      b.low = top - ss.ss_size;
      b.high = top;
    }
  }
#else
  pthread_attr_t attr;
#if defined(CALYXO_STACK_BOUNDS_FREEBSD)
  if (pthread_attr_init(&attr) != 0) return b;
  if (pthread_attr_get_np(pthread_self(), &attr) != 0) {
    pthread_attr_destroy(&attr);
    return b;
  }
#else
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return b;
#endif
  void* addr = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
    b.low = address(addr);
    b.high = b.low + size;
  }
  pthread_attr_destroy(&attr);
#endif
  return b;
}
#endif

// The fixed budget below `now`, for stacks the platform does not describe.
std::uintptr_t fallback_limit(std::uintptr_t now) {
  return now > kStackFallbackBudget ? now - kStackFallbackBudget : 0;
}

// Whether the platform's bounds describe the stack `now` is on; if so,
// `limit` is the margin above its bottom, or 0 when it is too small to guard.
// Bounds that do not contain this frame describe some other stack (the host
// may run us on a segment it allocated itself).
bool platform_limit(std::uintptr_t now, std::uintptr_t& limit) {
#if !defined(CALYXO_STACK_BOUNDS_NONE)
  Bounds b = platform_bounds();
  if (b.low && b.high > b.low && now > b.low && now <= b.high) {
    limit = now - b.low <= 2 * kMargin ? 0 : b.low + kMargin;
    return true;
  }
#else
  (void)now;
  (void)limit;
#endif
  return false;
}

std::uintptr_t current_limit() {
  std::uintptr_t now = frame_address();
  std::uintptr_t limit = 0;
  if (platform_limit(now, limit)) return limit;
  return fallback_limit(now);
}
}  // namespace

void init_stack_guard() { t_guard.limit = current_limit(); }

bool stack_guard_active() { return t_guard.limit != 0; }

bool stack_exhausted() {
  std::uintptr_t limit = t_guard.limit;
  return limit != 0 && frame_address() < limit;
}

std::size_t stack_left() {
  std::uintptr_t limit = t_guard.limit;
  if (limit == 0) return SIZE_MAX;
  std::uintptr_t now = frame_address();
  return now > limit ? static_cast<std::size_t>(now - limit) : 0;
}

StackGuardScope::StackGuardScope() : saved_(t_guard.limit) { t_guard.limit = current_limit(); }
StackGuardScope::~StackGuardScope() { t_guard.limit = saved_; }

StackBudgetScope::StackBudgetScope() : saved_(t_guard.limit), owner_(!t_guard.budgeted) {
  if (!owner_) return;
  t_guard.budgeted = true;
  const std::uintptr_t here = frame_address();
  if (saved_ != 0) {
    if (here > saved_) t_guard.limit = here - (here - saved_) / 2;
  } else {
    // Never past the bottom of the stack the platform reports: a thread's
    // stack may be smaller than the budget, or (as on Windows) lie less than
    // the budget above address zero, which would leave it unguarded.
    std::uintptr_t floor = 0;
    t_guard.limit = fallback_limit(here);
    if (platform_limit(here, floor) && floor > t_guard.limit) t_guard.limit = floor;
  }
}
StackBudgetScope::~StackBudgetScope() {
  if (!owner_) return;
  t_guard.limit = saved_;
  t_guard.budgeted = false;
}

}  // namespace calyxo::diagnostics
