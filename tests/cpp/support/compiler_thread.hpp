// Running core code the way the compiler runs a macro.
#pragma once

#include <cstddef>
#include <functional>

#include "support/deep_nesting.hpp"

namespace calyxo::test {

// rustc runs macros on a thread with an 8 MiB stack. The sanitizers make
// every frame up to ten times larger; a larger stack keeps the depths the
// compiler delivers within reach there too.
#ifdef CALYXO_SANITIZED
inline constexpr std::size_t kCompilerStack = std::size_t{128} << 20;
#else
inline constexpr std::size_t kCompilerStack = std::size_t{8} << 20;
#endif

// Runs `work` under the stack guard on a new thread with a stack of `stack`
// bytes and waits; a failed assertion or an exception in `work` is the
// caller's.
void on_compiler_thread(const std::function<void()>& work, std::size_t stack = kCompilerStack);

}  // namespace calyxo::test

using calyxo::test::on_compiler_thread;
