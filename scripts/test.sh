#!/usr/bin/env bash
# Installs what is missing, then runs every test: the C++ core's tests
# (CTest) and the Rust tests (unit, integration, UI and doc tests). Ends with
# one line `N passed, N failed`.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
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
  tail -n 30 "$log/ctest.txt"
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log/ctest.txt" | tail -n 1)
  if [ -n "$line" ]; then
    total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
    bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    echo "ctest reported no result"
    failed=$((failed + 1))
  fi
else
  cat "$log/cmake.txt" | tail -n 60
  echo "C++ build failed"
  failed=$((failed + 1))
fi

echo "== Rust: cargo test --workspace"
cargo test --workspace --no-fail-fast >"$log/cargo.txt" 2>&1
status=$?
grep -E '^(test result|error|failures:|---- )' "$log/cargo.txt" | tail -n 60
while read -r p f; do
  passed=$((passed + p))
  failed=$((failed + f))
done < <(sed -nE 's/^test result: [a-zA-Z]+\. ([0-9]+) passed; ([0-9]+) failed.*/\1 \2/p' "$log/cargo.txt")
if [ $status -ne 0 ] && ! grep -qE '^test result: FAILED' "$log/cargo.txt"; then
  tail -n 60 "$log/cargo.txt"
  echo "cargo test failed before running its tests"
  failed=$((failed + 1))
fi

echo "== Rust: the runtime crate with every optional integration (cargo test -p calyxo --all-features)"
cargo test -p calyxo --all-features --no-fail-fast >"$log/features.txt" 2>&1
status=$?
grep -E '^(test result|error|failures:|---- )' "$log/features.txt" | tail -n 40
while read -r p f; do
  passed=$((passed + p))
  failed=$((failed + f))
done < <(sed -nE 's/^test result: [a-zA-Z]+\. ([0-9]+) passed; ([0-9]+) failed.*/\1 \2/p' "$log/features.txt")
if [ $status -ne 0 ] && ! grep -qE '^test result: FAILED' "$log/features.txt"; then
  tail -n 60 "$log/features.txt"
  echo "cargo test --all-features failed before running its tests"
  failed=$((failed + 1))
fi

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
