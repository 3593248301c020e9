#!/usr/bin/env bash
# Installs what is missing, then runs every test: the C++ core's tests
# (CTest, on Linux and, built with MinGW-w64, under Wine) and the Rust tests
# (unit, integration, UI and doc tests). Ends with one line
# `N passed, N failed`.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/results.sh"
calyxo_install || exit 1
cd "$CALYXO_ROOT"

passed=0
failed=0
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp -d)

echo "== C++ core: configure and build"
if cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log/cmake.txt" 2>&1 &&
   cmake --build build -j"$jobs" >>"$log/cmake.txt" 2>&1; then
  echo "== C++ core: tests"
  ctest --test-dir build -j"$jobs" --output-on-failure >"$log/ctest.txt" 2>&1
  count_ctest_results "$log/ctest.txt"
else
  cat "$log/cmake.txt" | tail -n 60
  echo "C++ build failed"
  failed=$((failed + 1))
fi

echo "== Rust: cargo test --workspace"
cargo test --workspace --no-fail-fast >"$log/cargo.txt" 2>&1
count_cargo_results "$log/cargo.txt" $? "cargo test"

echo "== calyxo-expand: cargo install --path tools/expand --offline; its expansions compiled by rustc and run"
expand_root=$(mktemp -d)
if cargo install --path tools/expand --offline --root "$expand_root" -j"$jobs" >"$log/expand-install.txt" 2>&1; then
  echo "cargo install calyxo-expand: ok"
  passed=$((passed + 1))
  bash tools/expand/tests/compile_expanded.sh "$expand_root/bin/calyxo-expand" >"$log/expand-compile.txt" 2>&1
  grep -v '^ok ' "$log/expand-compile.txt" | tail -n 40
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log/expand-compile.txt" | tail -n 1)
  if [ -n "$line" ]; then
    passed=$((passed + $(echo "$line" | cut -d' ' -f1)))
    failed=$((failed + $(echo "$line" | cut -d' ' -f3)))
  else
    echo "the expansion compile test reported no result"
    failed=$((failed + 1))
  fi
else
  tail -n 40 "$log/expand-install.txt"
  echo "cargo install calyxo-expand: FAILED"
  failed=$((failed + 1))
fi
rm -rf "$expand_root"

echo "== Rust: the runtime crates with every optional integration (cargo test -p calyxo -p calyxo_adapters --all-features)"
cargo test -p calyxo -p calyxo_adapters --all-features --no-fail-fast >"$log/features.txt" 2>&1
count_cargo_results "$log/features.txt" $? "cargo test --all-features"

echo "== Rust: each optional integration builds alone"
features=$(sed -n '/^\[features\]/,/^\[/p' calyxo/Cargo.toml | sed -nE 's/^([a-z0-9_]+) = \[.*/\1/p' | grep -v '^default$')
for feature in $features; do
  if cargo build -p calyxo --no-default-features --features "$feature" >"$log/feature-$feature.txt" 2>&1; then
    passed=$((passed + 1))
  else
    tail -n 30 "$log/feature-$feature.txt"
    echo "feature $feature alone: build FAILED"
    failed=$((failed + 1))
  fi
done
echo "features built alone: $(echo $features)"

echo "== Rust: the macro tests with the core built by clang++ against libc++, warnings as errors"
if command -v clang++ >/dev/null 2>&1; then
  CARGO_TARGET_DIR="$CALYXO_ROOT/target-libcxx" CXX=clang++ \
    CXXFLAGS="-stdlib=libc++ -Wall -Wextra -Werror" \
    cargo test -p calyxo_tests -j"$jobs" --no-fail-fast >"$log/libcxx.txt" 2>&1
  count_cargo_results "$log/libcxx.txt" $? "cargo test with libc++"
else
  echo "clang++ not installed: FAILED"
  failed=$((failed + 1))
fi

echo "== Rust: the macro tests through rustc with the core built by CXX=\"ccache g++\""
if command -v ccache >/dev/null 2>&1; then
  # The integration tests (the UI snapshots ran twice already).
  ccache_tests=$(ls tests/rust/tests/*.rs | sed -nE 's|.*/([a-z_]+)\.rs$|\1|p' | grep -v '^ui_' | sed 's/^/--test /')
  rm -rf "$CALYXO_ROOT/.build/ccache"
  # A kept target directory would skip the build script, and with it ccache.
  CARGO_TARGET_DIR="$CALYXO_ROOT/target-ccache" cargo clean -p calyxo_macros >/dev/null 2>&1
  CCACHE_DIR="$CALYXO_ROOT/.build/ccache" CARGO_TARGET_DIR="$CALYXO_ROOT/target-ccache" CXX="ccache g++" \
    cargo test -p calyxo_tests -j"$jobs" --no-fail-fast $ccache_tests >"$log/ccache.txt" 2>&1
  count_cargo_results "$log/ccache.txt" $? "cargo test with ccache"
  # The compiles went through the launcher: it cached them.
  if [ -n "$(find "$CALYXO_ROOT/.build/ccache" -type f -name '*R' 2>/dev/null | head -n 1)" ]; then
    passed=$((passed + 1))
  else
    echo "ccache cached nothing: the build script did not run the compiler through it"
    failed=$((failed + 1))
  fi
else
  echo "ccache not installed: skipped"
fi

echo "== C++ core with MinGW-w64 g++ (Windows; compile only)"
mingw=""
for c in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++; do
  command -v "$c" >/dev/null 2>&1 && { mingw=$c; break; }
done
if [ -n "$mingw" ]; then
  if find calyxo_macros/core -name '*.cpp' -print0 |
     xargs -0 -P "$jobs" -n 1 "$mingw" -std=c++20 -Wall -Wextra -Werror -O1 -DNDEBUG \
       -Icalyxo_macros/core -fsyntax-only >"$log/mingw.txt" 2>&1; then
    echo "mingw compile ($mingw): ok"
    passed=$((passed + 1))
  else
    tail -n 40 "$log/mingw.txt"
    echo "mingw compile ($mingw): FAILED"
    failed=$((failed + 1))
  fi
else
  echo "MinGW-w64 g++ not installed: skipped"
fi

echo "== C++ core and calyxo-expand on Windows (MinGW-w64, run under Wine)"
# Its CTest cases count one each, and so does each file calyxo-expand.exe
# expands exactly as the Linux build (build/calyxo-expand) does.
JOBS="$jobs" bash scripts/windows.sh "$CALYXO_ROOT/build/calyxo-expand" >"$log/windows.txt" 2>&1
grep -E '^(== |[0-9]+% tests passed|The following tests FAILED|\s+[0-9]+ - |not run on Windows|  [a-z_]+_test: |calyxo-expand)' "$log/windows.txt"
line=$(grep -E '^windows: [0-9]+ passed, [0-9]+ failed$' "$log/windows.txt" | tail -n 1)
if [ -n "$line" ]; then
  echo "$line"
  passed=$((passed + $(echo "$line" | sed -E 's/^windows: ([0-9]+) passed.*/\1/')))
  failed=$((failed + $(echo "$line" | sed -E 's/.* ([0-9]+) failed$/\1/')))
  grep -q '^windows: [0-9]* passed, 0 failed$' <<<"$line" || tail -n 60 "$log/windows.txt"
else
  tail -n 60 "$log/windows.txt"
  echo "Windows run ended without a result"
  failed=$((failed + 1))
fi

echo "== Fuzzers: every target briefly on the committed corpus"
if JOBS=6 bash fuzz/run.sh "${CALYXO_FUZZ_SECONDS:-20}" >"$log/fuzz.txt" 2>&1; then
  echo "fuzz smoke: ok"
  passed=$((passed + 1))
else
  tail -n 40 "$log/fuzz.txt"
  echo "fuzz smoke: FAILED"
  failed=$((failed + 1))
fi

echo "== Rust 1.63 (Debian's toolchain, the minimum supported version): build calyxo_macros and calyxo"
if bash scripts/msrv.sh >"$log/msrv.txt" 2>&1; then
  echo "msrv build: ok"
  passed=$((passed + 1))
else
  tail -n 40 "$log/msrv.txt"
  echo "msrv build: FAILED"
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
