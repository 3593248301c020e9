#!/usr/bin/env bash
# Runs the tests with the C++ core built under AddressSanitizer and
# UndefinedBehaviorSanitizer (a developer script; not part of the main test
# command, which it does not replace):
#   1. the C++ tests (CTest), built with CALYXO_SANITIZE=ON in build-asan/;
#   2. the Rust tests of calyxo_tests (integration and UI tests, through the
#      real compiler) with the proc macro's core compiled the same way, in
#      target-asan/.
#
#   scripts/sanitize.sh [--cpp|--rust]
#
# For step 2 the build script gets the sanitizer flags through CXXFLAGS. The
# instrumented proc macro is loaded into an uninstrumented rustc, so rustc
# runs with the sanitizer runtimes preloaded (a RUSTC_WRAPPER sets
# LD_PRELOAD for rustc alone, and runs the compiler through a launcher
# without jemalloc, see below), with leak detection off (rustc never frees
# some of its memory on purpose), and with a larger stack: the sanitizers
# make every frame up to ten times larger, and the depths rustc itself
# parses must still expand (the C++ tests scale their 8 MiB stack the same
# way).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
calyxo_install
cd "$CALYXO_ROOT"

what="${1:-all}"
jobs="$(nproc 2> /dev/null || echo 2)"
cxx="${CXX:-g++}"
start=$SECONDS

if [[ "$what" == all || "$what" == --cpp ]]; then
  echo "== C++ tests under ASan+UBSan (build-asan)"
  cmake -S . -B build-asan -DCALYXO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" > /dev/null
  cmake --build build-asan -j"$jobs" > build-asan/build.log 2>&1 || {
    tail -n 40 build-asan/build.log
    exit 1
  }
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j"$jobs" --output-on-failure | tail -n 15
fi

if [[ "$what" == all || "$what" == --rust ]]; then
  echo "== Rust tests, C++ core under ASan+UBSan (target-asan)"
  target="$CALYXO_ROOT/target-asan"
  mkdir -p "$target"
  preload="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libubsan.so)"
  # rustc's own executable links jemalloc and exports malloc, which the
  # AddressSanitizer runtime cannot take over (rustc crashes at start-up
  # with the runtime preloaded). A small launcher of the compiler's driver
  # library, with the C library's malloc, takes its place.
  sysroot="$(rustc --print sysroot)"
  driver="$(ls "$sysroot"/lib/librustc_driver-*.so | head -n 1)"
  entry="$(nm -D --defined-only "$driver" | awk '/_17rustc_driver_impl4main$/ { print $3 }')"
  [[ -n "$entry" ]] || {
    echo "no rustc_driver_impl::main in $driver"
    exit 1
  }
  launcher="$target/rustc-launcher"
  # The runtimes stay loaded in rustc; its children (the linker) start
  # without them.
  printf '#include <stdlib.h>\nextern void rustc_driver_main(void) __asm__("%s");\nint main(void) { unsetenv("LD_PRELOAD"); rustc_driver_main(); return 0; }\n' \
    "$entry" > "$target/rustc-launcher.c"
  cc -O1 "$target/rustc-launcher.c" -o "$launcher" -L"$sysroot/lib" -l:"$(basename "$driver")" \
    -Wl,-rpath,"$sysroot/lib"
  wrapper="$target/rustc-sanitized"
  cat > "$wrapper" << EOF
#!/bin/sh
# cargo calls: rustc-sanitized RUSTC ARGS...; the launcher stands in for RUSTC.
shift
LD_PRELOAD="$preload" exec "$launcher" "\$@"
EOF
  chmod +x "$wrapper"
  # The editor test is left out: rust-analyzer's proc-macro server cannot
  # load a macro library built with the sanitizer runtimes.
  status=0
  CXX="$cxx" \
    CXXFLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    RUSTC_WRAPPER="$wrapper" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    RUST_MIN_STACK=$((128 << 20)) \
    CARGO_TARGET_DIR="$target" \
    cargo test -p calyxo_tests --no-fail-fast -- --skip macros_expand_in_rust_analyzer_server \
      > "$target/test.log" 2>&1 || status=$?
  grep -E '^(test result|failures:|---- |test .*FAILED)' "$target/test.log" || true
  if [[ $status -ne 0 ]]; then
    tail -n 60 "$target/test.log"
    echo "Rust tests failed under the sanitizers (log: $target/test.log)"
    exit 1
  fi
fi

echo "sanitizer runs passed in $((SECONDS - start)) s"
