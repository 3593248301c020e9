#!/usr/bin/env bash
# The C++ core on Windows: builds its tests and calyxo-expand with MinGW-w64
# (cmake/mingw-w64.cmake) and runs them under Wine. CTest runs every test
# through Wine, as the native run does; then calyxo-expand.exe expands the
# demo, its own fixtures and the Rust tests' sources, and its exit status,
# output and errors must equal, byte for byte, those of the Linux build given
# as the argument.
# Ends with one line `windows: N passed, N failed`.
#
#   bash scripts/windows.sh [LINUX_CALYXO_EXPAND]   (default build/calyxo-expand)
#
# Wine runs headless in a private prefix under the build directory, made on
# the first run; its server stays up for the run and is stopped at the end
# (or 30 s after its last program, should this script be killed).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/results.sh"
cd "$CALYXO_ROOT"

build="$CALYXO_ROOT/build-windows"
jobs=${JOBS:-4}
linux_expand=${1:-$CALYXO_ROOT/build/calyxo-expand}
passed=0
failed=0
boot=""
finish() {
  # A prefix left half made would trouble the next run.
  [ -z "$boot" ] || wait "$boot" 2>/dev/null
  echo "windows: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

wine_loader=""
for w in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
  [ -n "$w" ] && [ -x "$w" ] && { wine_loader=$w; break; }
done
wineserver=""
for w in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver "$(command -v wineserver 2>/dev/null)"; do
  [ -n "$w" ] && [ -x "$w" ] && { wineserver=$w; break; }
done
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || [ -z "$wine_loader" ] || [ -z "$wineserver" ] ||
   [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "needs x86_64-w64-mingw32-g++-posix, wine64 and /usr/src/googletest: not installed"
  failed=$((failed + 1))
  finish
fi

mkdir -p "$build"
# Wine without a display: no window, no graphics driver, no installer
# dialogs for Mono or Gecko, no menu entries written into the user's desktop.
launcher="$build/wine.sh"
cat >"$launcher.tmp" <<LAUNCHER
#!/bin/sh
export WINEPREFIX='$build/wine-prefix' WINEDEBUG=-all WINELOADER='$wine_loader'
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY
exec '$wine_loader' "\$@"
LAUNCHER
chmod +x "$launcher.tmp" && mv "$launcher.tmp" "$launcher"
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all

# The first start makes the prefix (some seconds): done while the compiler
# runs, and before anything else starts Wine, so that parallel tests never
# race to make it.
"$launcher" wineboot --init >"$build/wineboot.txt" 2>&1 &
boot=$!
trap '"$wineserver" -k 2>/dev/null' EXIT

echo "== Windows (MinGW-w64, under Wine): configure and build"
if ! cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$CALYXO_ROOT/cmake/mingw-w64.cmake" \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
       -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCALYXO_GTEST_SOURCE_DIR=/usr/src/googletest \
       -DCMAKE_CROSSCOMPILING_EMULATOR="$launcher" \
       -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >"$build/cmake.txt" 2>&1 ||
   ! cmake --build "$build" -j"$jobs" >>"$build/cmake.txt" 2>&1; then
  tail -n 60 "$build/cmake.txt"
  echo "Windows build failed"
  failed=$((failed + 1))
  finish
fi
if ! wait "$boot"; then
  boot=""
  tail -n 20 "$build/wineboot.txt"
  rm -rf "$WINEPREFIX"
  echo "Wine could not make its prefix"
  failed=$((failed + 1))
  finish
fi
boot=""

# One server and Wine's own services for the whole run, up until 30 s after
# its last program. Started here, with their output in a file: the first
# test would otherwise start them, and they would hold its output pipe open,
# which CTest waits on.
"$wineserver" -p30
"$launcher" wineboot >>"$build/wineboot.txt" 2>&1

echo "== Windows: the core's tests under Wine"
# A test that hangs under Wine fails instead of holding up the run. Now and
# then Wine does not start a program at all (no output, a failure within
# 0.02 s); a failed test therefore runs once more, and counts as failed only
# if that run fails too.
ctest --test-dir "$build" -j"$jobs" --timeout 300 --repeat until-pass:2 --output-on-failure \
  >"$build/ctest.txt" 2>&1
count_ctest_results "$build/ctest.txt"
echo "not run on Windows:"
sed -nE 's/^([a-z_]+_test): /  \1: /p' tests/cpp/not_on_windows.txt

echo "== Windows: calyxo-expand.exe under Wine against the Linux build"
if [ ! -x "$linux_expand" ]; then
  echo "no Linux calyxo-expand at $linux_expand to compare with"
  failed=$((failed + 1))
  finish
fi
out="$build/expand-compare"
rm -rf "$out" && mkdir -p "$out"
differ=0
same=0
# Each file by a relative path, which both builds print as given.
for f in demo/src/*.rs tools/expand/tests/fixtures/*.rs tests/rust/tests/*.rs $(find tests/rust/tests/ui -name '*.rs' | sort); do
  [ -f "$f" ] || continue
  key=$(echo "$f" | tr '/' '_')
  "$linux_expand" "$f" >"$out/$key.linux.out" 2>"$out/$key.linux.err"
  echo "status $?" >>"$out/$key.linux.err"
  "$launcher" "$build/calyxo-expand.exe" "$f" >"$out/$key.windows.out" 2>"$out/$key.windows.err"
  echo "status $?" >>"$out/$key.windows.err"
  if cmp -s "$out/$key.linux.out" "$out/$key.windows.out" && cmp -s "$out/$key.linux.err" "$out/$key.windows.err"; then
    same=$((same + 1))
  else
    echo "calyxo-expand differs on $f:"
    diff "$out/$key.linux.out" "$out/$key.windows.out" | head -n 10
    diff "$out/$key.linux.err" "$out/$key.windows.err" | head -n 10
    differ=$((differ + 1))
  fi
done
echo "calyxo-expand: $same files identical, $differ differ"
passed=$((passed + same))
failed=$((failed + differ))
finish
