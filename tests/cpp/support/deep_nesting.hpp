// Deep-nesting tests and sanitizer builds.
#pragma once

#include <gtest/gtest.h>

// Sanitizer builds use many times the stack per frame, so the depths the
// compiler accepts are only checked in ordinary builds.
#if defined(__SANITIZE_ADDRESS__)
#define CALYXO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALYXO_SANITIZED 1
#endif
#endif
#ifdef CALYXO_SANITIZED
#define SKIP_DEEP_IF_SANITIZED() GTEST_SKIP() << "deep nesting is not checked with sanitizers"
#else
#define SKIP_DEEP_IF_SANITIZED() (void)0
#endif
