#!/usr/bin/env bash
# Expands the demo and the macro tests with calyxo-expand, compiles each
# result with rustc against the crates of a cargo build, and runs it: what
# the tool prints must be a program the compiler builds and that behaves as
# the original (the tests pass, the demo prints the same). An expansion that
# leaves one of the macros in place fails too.
#
# usage: compile_expanded.sh CALYXO_EXPAND
# Prints "ok NAME" or "FAILED NAME" per file and ends with "N passed, N failed".
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/env.sh"
cd "$CALYXO_ROOT"
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The crates the fixtures use, from the build of the test package.
if ! cargo build -p calyxo_tests -j4 --message-format=json >"$work/artifacts.json" 2>"$work/cargo.txt"; then
  tail -n 30 "$work/cargo.txt"
  echo "0 passed, 1 failed"
  exit 1
fi
externs=()
deps=""
for crate in calyxo serde serde_json; do
  rlib=$(grep '"reason":"compiler-artifact"' "$work/artifacts.json" |
    grep -F "\"name\":\"$crate\"," | grep -oE '"[^"]*/lib'"$crate"'-[^"]*\.rlib"' | tr -d '"' | tail -n 1)
  if [ -z "$rlib" ]; then
    echo "no rlib of $crate in the cargo build"
    echo "0 passed, 1 failed"
    exit 1
  fi
  externs+=(--extern "$crate=$rlib")
  deps=$(dirname "$rlib")
done

# Prints the lines of FILE where one of the macros is still on a struct,
# enum or union (outside `macro_rules!`, whose bodies the compiler expands
# only where they are used); true when there is one.
left_unexpanded() {
  awk '
    /macro_rules!/ { in_macro = 1; depth = 0 }
    in_macro {
      opened = gsub(/{/, "{"); closed = gsub(/}/, "}"); depth += opened - closed
      if (depth <= 0 && opened + closed > 0) in_macro = 0
      next
    }
    /^[ \t]*#\[/ {
      if ($0 ~ /#\[([a-z_]+::)*(serde_as|skip_serializing_none)\]|#\[([a-z_]+::)*apply\(|derive\(.*[^A-Za-z0-9_](SerializeDisplay|DeserializeFromStr)[^A-Za-z0-9_]/)
        pending = pending NR ": " $0 "\n"
      next
    }
    {
      if (pending != "" && $0 ~ /^[ \t]*(pub(\([^)]*\))? )?(struct|enum|union) /) { printf "%s", pending; found = 1 }
      pending = ""
    }
    END { exit found ? 0 : 1 }
  ' "$1"
}

passed=0
failed=0
# NAME SOURCE KIND: KIND is `test` (a test file, run as tests) or `bin`.
check() {
  local name=$1 src=$2 kind=$3
  local out="$work/$name.rs" why=""
  if ! "$tool" "$src" >"$out" 2>"$work/$name.expand.txt"; then
    why="calyxo-expand failed: $(head -n 5 "$work/$name.expand.txt")"
  elif left_unexpanded "$out" >"$work/$name.left.txt"; then
    why="macros left unexpanded: $(head -n 3 "$work/$name.left.txt")"
  else
    local flags=(--crate-type bin)
    [ "$kind" = test ] && flags=(--test)
    if ! rustc --edition 2021 "${flags[@]}" --crate-name "expanded_$name" -o "$work/$name" \
         "${externs[@]}" -L "dependency=$deps" "$out" 2>"$work/$name.rustc.txt"; then
      why="rustc failed: $(grep -E '^error' -A 6 "$work/$name.rustc.txt" | head -n 20)"
    elif [ "$kind" = test ] && ! "$work/$name" -q >"$work/$name.run.txt" 2>&1; then
      why="its tests failed: $(tail -n 20 "$work/$name.run.txt")"
    elif [ "$kind" = bin ]; then
      "$work/$name" >"$work/$name.run.txt" 2>&1
      cargo run -q -p calyxo_demo >"$work/$name.expected.txt" 2>/dev/null
      cmp -s "$work/$name.run.txt" "$work/$name.expected.txt" || why="prints other output than the original"
    fi
  fi
  if [ -z "$why" ]; then
    echo "ok $name"
    passed=$((passed + 1))
  else
    echo "FAILED $name: $why"
    failed=$((failed + 1))
  fi
}

# The check above finds the macros in the sources as written.
for src in demo/src/main.rs tests/rust/tests/derives.rs tools/expand/tests/fixtures/forms.rs; do
  if ! left_unexpanded "$src" >/dev/null; then
    echo "FAILED: the unexpanded-macro check finds nothing in $src"
    failed=$((failed + 1))
  fi
done

check demo demo/src/main.rs bin
for t in serde_as skip_serializing_none apply derives consume adapters soundness; do
  check "$t" "tests/rust/tests/$t.rs" test
done
check forms tools/expand/tests/fixtures/forms.rs test
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
