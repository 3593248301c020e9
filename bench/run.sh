#!/usr/bin/env bash
# Runs the whole benchmark suite on this machine and prints ratios:
#   1. expansion inside the compiler (rustc -Z time-passes, macro_expand_crate)
#   2. clean build of calyxo_macros against a syn/quote/proc-macro2 crate
#   3. scaling of the core (Google Benchmark through the C ABI)
#   4. the runtime adapters against hand-written serde code (serde_json, release)
#   5. the clean build of a user crate: plain serde, calyxo, syn-based macros (-j2, -j15)
#
# usage: bash bench/run.sh [--quick] [--only expand|build|core|adapters|user]... [--profile] [--before REV]
#                          [--variant V]... [--runs N] [--valgrind]
#   --quick    fewer runs (3 expansion runs, 1 clean build each, short core runs)
#   --only X   run only part X (may be repeated)
#   --profile  also split the compiler's work (instructions) by code region
#              with perf, and time the C++ compile in parts (TUs, unity builds)
#   --before REV  the expansion (part 1) and the clean builds (parts 2 and 5)
#              also time the tree of the commit REV, in the same run (before
#              and after a change)
#   --variant V   the expansion times only variant V (repeatable; with its
#              "V_before" row under --before, and the floors)
#   --runs N   expansion runs per variant
#   --valgrind    count the expansion's instructions with valgrind where
#              perf has no hardware counters (slow; runs in parallel)
# Results (tables and JSON) go to build-bench/results/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
# shellcheck source=../scripts/env.sh
source scripts/env.sh

QUICK=0
PROFILE=0
ONLY=""
BEFORE_REV=""
VARIANTS=()
RUNS=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) QUICK=1 ;;
    --profile) PROFILE=1 ;;
    --only) shift; ONLY="$ONLY $1" ;;
    --before) shift; BEFORE_REV="$1" ;;
    --variant) shift; VARIANTS+=(--variant "$1" --variant "$1_before") ;;
    --runs) shift; RUNS="$1" ;;
    --valgrind) VARIANTS+=(--valgrind) ;;
    -h|--help) sed -n 2,22p "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
want() { [ -z "$ONLY" ] || [[ " $ONLY " == *" $1 "* ]]; }

calyxo_install librust-syn-dev librust-quote-dev librust-proc-macro2-dev libbenchmark-dev
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

if [ "$QUICK" = 1 ]; then
  EXPAND_RUNS=3; BUILD_RUNS=1; CORE_MIN_TIME=0.05; ADAPTER_RUNS=5
else
  EXPAND_RUNS=5; BUILD_RUNS=3; CORE_MIN_TIME=0.2; ADAPTER_RUNS=15
fi
[ -z "$RUNS" ] || EXPAND_RUNS="$RUNS"

RESULTS="$ROOT/build-bench/results"
mkdir -p "$RESULTS"
T_DEV="$ROOT/target-bench"               # calyxo + calyxo_macros, dev profile
T_BASE="$ROOT/target-bench-base"         # baseline macros, dev profile
T_OPT="$ROOT/target-bench-opt"           # the same at opt-level 3 (reference rows)
T_BASE_OPT="$ROOT/target-bench-base-opt"
START=$(date +%s)
BEFORE=()
if [ -n "$BEFORE_REV" ]; then
  rm -rf "$ROOT/build-bench/before" && mkdir -p "$ROOT/build-bench/before"
  git -C "$ROOT" archive "$BEFORE_REV" | tar -x -C "$ROOT/build-bench/before"
  BEFORE=(--before "$ROOT/build-bench/before")
fi
echo "machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) (the suite is sensitive to other load)"

artifacts() { # target-dir, cargo args...: prints name=path lines
  local dir="$1"; shift
  CARGO_TARGET_DIR="$dir" cargo build --message-format=json "$@" 2>/dev/null | python3 bench/cargo_artifacts.py
}
pick() { # name, artifact lines
  printf '%s\n' "$2" | sed -n "s/^$1=//p" | tail -1
}

if want expand; then
  echo "== building the macro crates (dev profile, as dependencies: the profile users get)"
  DEV=$(artifacts "$T_DEV" -p calyxo)
  BASE=$(artifacts "$T_BASE" --manifest-path bench/baselines/Cargo.toml -p bench_host)
  # Reference rows only: the macro crates optimised, as users get them with
  # `[profile.dev.build-override] opt-level = 3`.
  OPT=$(CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=3 artifacts "$T_OPT" -p calyxo)
  BASE_OPT=$(CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=3 artifacts "$T_BASE_OPT" \
    --manifest-path bench/baselines/Cargo.toml -p bench_host)
  BEFORE_EXPAND=()
  if [ -n "$BEFORE_REV" ]; then
    PREV=$(artifacts "$ROOT/target-bench-before" --manifest-path "$ROOT/build-bench/before/Cargo.toml" -p calyxo)
    PREV_RLIB=$(pick calyxo "$PREV")
    [ -n "$PREV_RLIB" ] || { echo "building calyxo of $BEFORE_REV failed" >&2; exit 1; }
    BEFORE_EXPAND=(--before-calyxo-rlib "$PREV_RLIB" --before-calyxo-deps "$(dirname "$PREV_RLIB")/deps")
  fi
  CALYXO_RLIB=$(pick calyxo "$DEV")
  [ -n "$CALYXO_RLIB" ] || { echo "building calyxo failed" >&2; CARGO_TARGET_DIR="$T_DEV" cargo build -p calyxo; exit 1; }
  EXTERNS=()
  for m in bench_inert bench_untouched bench_syn_roundtrip bench_probe; do
    p=$(pick $m "$BASE")
    [ -n "$p" ] || { echo "building the baselines failed" >&2; exit 1; }
    EXTERNS+=(--extern "$m=$p")
  done
  echo
  echo "== 1. expansion inside the compiler ($(rustc -V))"
  python3 bench/expand_bench.py --workdir "$ROOT/build-bench/expand" \
    --calyxo-rlib "$CALYXO_RLIB" --calyxo-deps "$(dirname "$CALYXO_RLIB")/deps" \
    "${EXTERNS[@]}" --syn-opt "$(pick bench_syn_roundtrip "$BASE_OPT")" \
    --opt-calyxo-rlib "$(pick calyxo "$OPT")" --opt-calyxo-deps "$(dirname "$(pick calyxo "$OPT")")/deps" \
    "${BEFORE_EXPAND[@]}" "${VARIANTS[@]}" --runs "$EXPAND_RUNS" --json "$RESULTS/expand.json" | tee "$RESULTS/expand.txt"
  if [ "$PROFILE" = 1 ]; then
    echo
    echo "== where the compiler's time goes (perf, serde_as variant)"
    python3 bench/perf_split.py --workdir "$ROOT/build-bench/expand" \
      --calyxo-rlib "$CALYXO_RLIB" --calyxo-deps "$(dirname "$CALYXO_RLIB")/deps" \
      "${EXTERNS[@]}" | tee "$RESULTS/profile.txt"
  fi
fi

if want build; then
  echo
  echo "== 2. clean build, cargo build -j2 (dev profile)"
  DETAIL=()
  [ "$PROFILE" = 1 ] && DETAIL=(--detail)
  python3 bench/clean_build.py --runs "$BUILD_RUNS" --target-prefix "$ROOT/target-bench-clean" \
    --json "$RESULTS/build.json" "${DETAIL[@]}" "${BEFORE[@]}" | tee "$RESULTS/build.txt"
fi

if want core; then
  echo
  echo "== 3. scaling of the core (Google Benchmark, through calyxo_expand)"
  cmake -S bench -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-bench -j"$(nproc)" >/dev/null
  ./build-bench/core_bench --benchmark_min_time="$CORE_MIN_TIME" \
    --benchmark_out="$RESULTS/core.json" --benchmark_out_format=json >"$RESULTS/core_raw.txt" 2>&1 || {
      cat "$RESULTS/core_raw.txt"; exit 1; }
  python3 bench/core_summary.py "$RESULTS/core.json" | tee "$RESULTS/core.txt"
  # On 8 MiB the stack guard rejects the deepest Option nesting; the nesting
  # rows again on a 64 MiB thread show how the work scales up to 10,000.
  echo
  echo "== 3b. nesting rows on a 64 MiB thread"
  CALYXO_BENCH_STACK_MIB=64 ./build-bench/core_bench --benchmark_filter='^([^s]|s[^t]).*/(depth|tuple_depth)/' \
    --benchmark_min_time="$CORE_MIN_TIME" \
    --benchmark_out="$RESULTS/core_deep64.json" --benchmark_out_format=json >"$RESULTS/core_deep64_raw.txt" 2>&1 || {
      cat "$RESULTS/core_deep64_raw.txt"; exit 1; }
  python3 bench/core_summary.py "$RESULTS/core_deep64.json" | tee "$RESULTS/core_deep64.txt"
fi

if want adapters; then
  echo
  echo "== 4. runtime adapters against hand-written serde code (serde_json, release build)"
  T_ADAPTERS="$ROOT/target-bench-adapters"
  CARGO_TARGET_DIR="$T_ADAPTERS" cargo build --release --manifest-path bench/adapters/Cargo.toml >/dev/null
  "$T_ADAPTERS/release/bench_adapters" --runs "$ADAPTER_RUNS" --json "$RESULTS/adapters.json" | tee "$RESULTS/adapters.txt"
fi

if want user; then
  echo
  echo "== 5. clean build of a user crate (60 serde structs), cargo build -j2 and -j15 (dev profile)"
  python3 bench/user_build.py --runs "$BUILD_RUNS" --workdir "$ROOT/build-bench/user" \
    --target-prefix "$ROOT/target-bench-user" --json "$RESULTS/user.json" "${BEFORE[@]}" | tee "$RESULTS/user.txt"
fi

echo
echo "done in $(( $(date +%s) - START )) s (load average now $(cut -d' ' -f1-3 /proc/loadavg)); results in $RESULTS"
