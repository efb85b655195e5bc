#!/usr/bin/env bash
# Everything CI checks, from a fresh machine: install what is missing, build every preset, run
# every test: native and sanitizer suites, the concurrency test under ThreadSanitizer, the Windows
# libraries' file checks and their scenario suites under wine, the release zip and the Debian
# package, static checks and bounded fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
jobs=$(nproc)
passed=0
failed=0

# Runs ctest with the given arguments, keeping its counts for the closing summary.
run_ctest() {
  local log
  log=$(mktemp)
  local status=0
  ctest "$@" 2>&1 | tee "$log" || status=$?
  local total bad
  total=$(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  bad=$(grep -oE '[0-9]+ tests failed out of' "$log" | grep -oE '^[0-9]+' || echo 0)
  rm -f "$log"
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [ "$status" -eq 0 ] || { echo "ctest $* failed"; echo "$passed passed, $failed failed"; exit 1; }
}

echo "=== Windows libraries"
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
# The release zip, checked by the native suite.
cpack --preset windows

# The packages' tests fail rather than skip when a package is missing.
export VELM_REQUIRE_PACKAGES=1
for preset in native asan; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # The Debian package, installed and run by the native suite.
  if [ "$preset" = native ]; then cpack --preset deb; fi
  run_ctest --preset "$preset" -j "$jobs"
done

echo "=== tsan: renders on several threads under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target concurrency_tests
run_ctest --preset tsan -R '^concurrency_tests[.]'

echo "=== the Windows libraries under wine"
for preset in wintest64 wintest32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  started=$SECONDS
  run_ctest --preset "$preset" -j "$jobs"
  echo "$preset: wine run took $((SECONDS - started)) s"
done

echo "=== static checks"
VELM_CHECK_FORMAT=1 bash scripts/static_checks.sh

echo "=== fuzzing"
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash scripts/fuzz.sh

echo "all checks: $passed passed, $failed failed"
