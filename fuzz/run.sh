#!/usr/bin/env bash
# Builds the libFuzzer targets of the C++ core and runs each of them.
#
#   fuzz/run.sh [SECONDS_PER_TARGET]    build, then run every target (default 20 s each)
#   fuzz/run.sh --build                 only build
#   fuzz/run.sh --seeds                 rewrite fuzz/corpus/ from the test fixtures
#                                       (inputs of past findings, regression-*, stay)
#   fuzz/run.sh --target NAME [SECONDS] [libFuzzer flags...]
#                                       run one target (e.g. for a long run)
#
# Environment: JOBS (targets run at once, default 1), FUZZ_BUILD (build
# directory, default build-fuzz at the repository root), CXX (a clang++).
#
# Each target reads the committed seeds in fuzz/corpus/<target>/ and keeps
# what it discovers in $FUZZ_BUILD/corpus/<target>/. A crash, a leak, a
# sanitizer report, a hang longer than 10 s or a finding of the target's own
# checks stops the target, leaves the input in $FUZZ_BUILD/findings/<target>/
# and makes the script exit with status 1.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz="$root/fuzz"
build="${FUZZ_BUILD:-$root/build-fuzz}"
core="$root/calyxo_macros/core"

# name:source:defines
targets=(
  "lex:targets/lex.cpp:"
  "parse_item:targets/parse.cpp:-DCALYXO_FUZZ_PARSER=0"
  "parse_type:targets/parse.cpp:-DCALYXO_FUZZ_PARSER=1"
  "parse_meta:targets/parse.cpp:-DCALYXO_FUZZ_PARSER=2"
  "parse_attr:targets/parse.cpp:-DCALYXO_FUZZ_PARSER=3"
  "abi_skip_serializing_none:targets/abi.cpp:-DCALYXO_FUZZ_MACRO=0"
  "abi_serde_as:targets/abi.cpp:-DCALYXO_FUZZ_MACRO=1"
  "abi_deserialize_fromstr:targets/abi.cpp:-DCALYXO_FUZZ_MACRO=2"
  "abi_serialize_display:targets/abi.cpp:-DCALYXO_FUZZ_MACRO=3"
  "abi_consume:targets/abi.cpp:-DCALYXO_FUZZ_MACRO=4"
  "abi_apply:targets/abi.cpp:-DCALYXO_FUZZ_MACRO=5"
)

find_clang() {
  if [[ -n "${CXX:-}" ]]; then echo "$CXX"; return; fi
  for c in clang++-14 clang++ clang++-15 clang++-16; do
    if command -v "$c" > /dev/null; then echo "$c"; return; fi
  done
}

ensure_clang() {
  cxx="$(find_clang)"
  if [[ -z "$cxx" ]] || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ -fsanitize=fuzzer -o /dev/null - 2> /dev/null; then
    echo "installing clang and its fuzzer runtime..." >&2
    local pkgs="clang-14 libclang-rt-14-dev"
    if [[ $(id -u) -eq 0 ]]; then
      apt-get update -qq && apt-get install -y -qq $pkgs > /dev/null
    else
      sudo apt-get update -qq && sudo apt-get install -y -qq $pkgs > /dev/null
    fi
    cxx="$(find_clang)"
  fi
}

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -I"$core" -I"$fuzz"
  -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# Compiles $1 into $2 unless $2 is newer than every file it depends on.
compile() {
  local src="$1" obj="$2"
  shift 2
  if [[ -f "$obj" && -f "$obj.d" ]]; then
    local stale=0 dep
    for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$obj.d"); do
      if [[ "$dep" -nt "$obj" ]]; then stale=1; break; fi
    done
    [[ $stale -eq 0 ]] && return 0
  fi
  mkdir -p "$(dirname "$obj")"
  "$cxx" "${flags[@]}" "$@" -MMD -MF "$obj.d" -c "$src" -o "$obj"
}
export -f compile

build_all() {
  ensure_clang
  mkdir -p "$build/obj"
  local jobs
  jobs="$(nproc)"
  # The core (every .cpp under calyxo_macros/core) and the token generator,
  # instrumented for coverage, compiled once and linked into every target.
  local objs=() src obj list="$build/obj/list"
  : > "$list"
  while IFS= read -r src; do
    obj="$build/obj/core/${src#"$core"/}.o"
    objs+=("$obj")
    printf '%s\0%s\0' "$src" "$obj" >> "$list"
  done < <(find "$core" -name '*.cpp' | sort)
  printf '%s\0%s\0' "$fuzz/token_gen.cpp" "$build/obj/token_gen.o" >> "$list"
  objs+=("$build/obj/token_gen.o")
  export cxx build
  export FLAGS_STR="${flags[*]}"
  xargs -0 -n 2 -P "$jobs" bash -c 'flags=($FLAGS_STR); compile "$0" "$1" -fsanitize=fuzzer-no-link' < "$list"
  local t name srcf defs
  for t in "${targets[@]}"; do
    IFS=: read -r name srcf defs <<< "$t"
    printf '%s\0%s\0%s\0' "$fuzz/$srcf" "$build/obj/$name.o" "$defs"
  done | xargs -0 -n 3 -P "$jobs" bash -c 'flags=($FLAGS_STR); compile "$0" "$1" -fsanitize=fuzzer-no-link $2'
  for t in "${targets[@]}"; do
    IFS=: read -r name srcf defs <<< "$t"
    local bin="$build/bin/$name" newest=0
    mkdir -p "$build/bin"
    for obj in "${objs[@]}" "$build/obj/$name.o"; do
      if [[ ! -f "$bin" || "$obj" -nt "$bin" ]]; then newest=1; break; fi
    done
    [[ $newest -eq 1 ]] && "$cxx" "${flags[@]}" -fsanitize=fuzzer -o "$bin" "$build/obj/$name.o" "${objs[@]}" &
  done
  wait
}

build_seeds() {
  ensure_clang
  mkdir -p "$build/seeds-tool"
  local objs=() src
  while IFS= read -r src; do objs+=("$build/obj/core/${src#"$core"/}.o"); done < <(find "$core" -name '*.cpp' | sort)
  build_all
  "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -o "$build/seeds-tool/seeds" "$fuzz/seeds.cpp" \
    "$build/obj/token_gen.o" "${objs[@]}"
  # Seeds kept from findings (regression-*) stay.
  [[ -d "$fuzz/corpus" ]] && find "$fuzz/corpus" -type f ! -name 'regression-*' -delete
  mapfile -t files < <(find "$root/tests/cpp" -maxdepth 1 -name '*_test.cpp' | sort
    find "$root/tests/rust/tests" -name '*.rs' | sort)
  "$build/seeds-tool/seeds" "$fuzz/corpus" "${files[@]}"
  du -sh "$fuzz/corpus"
}

# run_target NAME SECONDS [flags...]: 0 when the target ran its time clean.
run_target() {
  local name="$1" seconds="$2"
  shift 2
  local work="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$name.log"
  mkdir -p "$work" "$findings" "$build/logs" "$fuzz/corpus/$name"
  # Leaks are checked: the core must free what it allocates. The stack is
  # rustc's 8 MiB, whatever the shell's limit.
  if (
    ulimit -s 8192 2> /dev/null || true
    ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:abort_on_error=0" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      exec "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$work" "$fuzz/corpus/$name"
  ) > "$log" 2>&1; then
    printf '%-28s clean   %s\n' "$name" "$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | sed 's/$/ runs/')"
    return 0
  fi
  printf '%-28s FINDING (log: %s, inputs: %s)\n' "$name" "$log" "$findings"
  grep -m 3 -E 'ERROR|finding:|SUMMARY' "$log" | sed 's/^/    /' || true
  return 1
}

case "${1:-}" in
  --build)
    build_all
    ;;
  --seeds)
    build_seeds
    ;;
  --target)
    build_all
    name="$2"
    shift 2
    run_target "$name" "${1:-20}" "${@:2}"
    ;;
  *)
    seconds="${1:-20}"
    build_all
    failed=0
    jobs="${JOBS:-1}"
    running=0
    pids=()
    for t in "${targets[@]}"; do
      name="${t%%:*}"
      run_target "$name" "$seconds" &
      pids+=($!)
      running=$((running + 1))
      if [[ $running -ge $jobs ]]; then
        wait -n || failed=1
        running=$((running - 1))
      fi
    done
    while [[ $running -gt 0 ]]; do
      wait -n || failed=1
      running=$((running - 1))
    done
    exit $failed
    ;;
esac
