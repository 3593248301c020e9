#include "support/compiler_thread.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <exception>

#include "diagnostics/stack_guard.hpp"

namespace calyxo::test {

namespace {
struct Ctx {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void run(Ctx* c) {
  try {
    diagnostics::StackGuardScope guard;
    (*c->work)();
  } catch (...) {
    c->failure = std::current_exception();
  }
}
}  // namespace

#ifdef _WIN32
// The size given to a new thread is only what Windows commits at first; the
// stack reserved is the larger of it and the executable's default. The flag
// makes it the reservation, so that a thread gets the size asked for, smaller
// or larger (winpthreads' pthread_attr_setstacksize cannot make it smaller).
void on_compiler_thread(const std::function<void()>& work, std::size_t stack) {
  Ctx ctx{&work, nullptr};
  HANDLE thread = CreateThread(
      nullptr, stack,
      [](LPVOID p) -> DWORD {
        run(static_cast<Ctx*>(p));
        return 0;
      },
      &ctx, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (ctx.failure) std::rethrow_exception(ctx.failure);
}
#else
void on_compiler_thread(const std::function<void()>& work, std::size_t stack) {
  Ctx ctx{&work, nullptr};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack), 0);
  pthread_t thread;
  int started = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        run(static_cast<Ctx*>(p));
        return nullptr;
      },
      &ctx);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(started, 0);
  pthread_join(thread, nullptr);
  if (ctx.failure) std::rethrow_exception(ctx.failure);
}
#endif

}  // namespace calyxo::test
