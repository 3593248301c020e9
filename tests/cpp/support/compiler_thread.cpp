#include "support/compiler_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>

#include "diagnostics/stack_guard.hpp"

namespace calyxo::test {

void on_compiler_thread(const std::function<void()>& work, std::size_t stack) {
  struct Ctx {
    const std::function<void()>* work;
    std::exception_ptr failure;
  } ctx{&work, nullptr};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack), 0);
  pthread_t thread;
  int started = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* c = static_cast<Ctx*>(p);
        try {
          diagnostics::StackGuardScope guard;
          (*c->work)();
        } catch (...) {
          c->failure = std::current_exception();
        }
        return nullptr;
      },
      &ctx);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(started, 0);
  pthread_join(thread, nullptr);
  if (ctx.failure) std::rethrow_exception(ctx.failure);
}

}  // namespace calyxo::test
