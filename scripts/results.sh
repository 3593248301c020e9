# Counting test results into the caller's `passed` and `failed` totals;
# sourced by test.sh and windows.sh.

# Adds a CTest run's "N tests failed out of M" line to the totals; a run
# that prints none counts as one failure.
count_ctest_results() {
  local file=$1 line total bad
  tail -n 30 "$file"
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$file" | tail -n 1)
  if [ -n "$line" ]; then
    total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
    bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    echo "ctest reported no result"
    failed=$((failed + 1))
  fi
}

# Adds a cargo run's "test result" lines to the totals; a run that fails
# before its tests counts as one failure.
count_cargo_results() {
  local file=$1 status=$2 what=$3
  grep -E '^(test result|error|failures:|---- )' "$file" | tail -n 60
  while read -r p f; do
    passed=$((passed + p))
    failed=$((failed + f))
  done < <(sed -nE 's/^test result: [a-zA-Z]+\. ([0-9]+) passed; ([0-9]+) failed.*/\1 \2/p' "$file")
  if [ "$status" -ne 0 ] && ! grep -qE '^test result: FAILED' "$file"; then
    tail -n 60 "$file"
    echo "$what failed before running its tests"
    failed=$((failed + 1))
  fi
}
