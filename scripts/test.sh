#!/usr/bin/env bash
# Everything CI checks, from a fresh machine: install what is missing, build every preset, run
# every test: native and sanitizer suites, the concurrency test under ThreadSanitizer, the Windows
# libraries' file checks and their scenario suites under wine, the release zip and the Debian
# package, static checks and bounded fuzzing. The steps that leave processors idle (the wine runs,
# the static checks) go on alongside the next build, and every section's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

# Elapsed times of the run's sections and of their main steps, printed at the end.
run_started=$SECONDS
timings=()
section_name=
section_started=$SECONDS
section_index=0
# Starts a section of the run: prints its title and closes the previous one with its elapsed time.
section() {
  end_section
  section_name=$1
  section_started=$SECONDS
  section_index=${#timings[@]}
  timings+=("$section_name")
  echo "=== $section_name"
}
end_section() {
  [ -n "$section_name" ] || return 0
  timings[section_index]="$section_name: $((SECONDS - section_started)) s"
  echo "=== ${timings[section_index]}"
  section_name=
}
# Runs a command and keeps its elapsed time under the given name for the closing summary.
timed() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  timings+=("  $name: $((SECONDS - started)) s")
  echo "=== $name: $((SECONDS - started)) s"
}

section "dependencies"
bash scripts/install_deps.sh test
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

# One step at a time may run in the background while the script goes on (a wine run leaves the
# processors half idle). Its output is held back and printed, with its counts and time, when
# await_background collects it; a failure there fails the run.
background_pid=
background_step() {
  background_name=$1
  shift
  background_out=$(mktemp)
  background_result=$(mktemp)
  (
    before_passed=$passed before_failed=$failed started=$SECONDS
    "$@"
    echo "$((passed - before_passed)) $((failed - before_failed)) $((SECONDS - started))" \
      >"$background_result"
  ) >"$background_out" 2>&1 &
  background_pid=$!
}
await_background() {
  [ -n "$background_pid" ] || return 0
  local status=0 step_passed step_failed step_time
  wait "$background_pid" || status=$?
  background_pid=
  echo "=== $background_name (run alongside the steps above)"
  cat "$background_out"
  [ "$status" -eq 0 ] || { echo "$background_name failed"; exit 1; }
  read -r step_passed step_failed step_time <"$background_result"
  rm -f "$background_out" "$background_result"
  passed=$((passed + step_passed))
  failed=$((failed + step_failed))
  timings+=("  $background_name, alongside: $step_time s")
  echo "=== $background_name: $step_time s"
}
# A run that stops early still waits for, and shows, what it left running.
trap await_background EXIT

section "Windows libraries"
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  timed "$preset build" cmake --build --preset "$preset" -j "$jobs"
done
# The release zip, checked by the native suite.
cpack --preset windows

# The packages' tests fail rather than skip when a package is missing.
export VELM_REQUIRE_PACKAGES=1
for preset in native asan; do
  section "$preset"
  cmake --preset "$preset" >/dev/null
  timed "$preset build" cmake --build --preset "$preset" -j "$jobs"
  # The Debian package, installed and run by the native suite.
  if [ "$preset" = native ]; then cpack --preset deb; fi
  timed "$preset tests" run_ctest --preset "$preset" -j "$jobs"
done

section "tsan: renders on several threads under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target concurrency_tests
run_ctest --preset tsan -R '^concurrency_tests[.]'

section "wintest64: the Windows libraries under wine"
cmake --preset wintest64 >/dev/null
timed "wintest64 build" cmake --build --preset wintest64 -j "$jobs"
# The first wine run, which also makes the wine prefix, goes on while the 32-bit tests build.
background_step "wintest64 wine run" run_ctest --preset wintest64 -j "$jobs"

section "wintest32: the Windows libraries under wine"
cmake --preset wintest32 >/dev/null
timed "wintest32 build" cmake --build --preset wintest32 -j "$jobs"
# The wine runs share that prefix: one at a time.
await_background
# The static checks (on one processor) go on meanwhile.
background_step "static checks" env VELM_CHECK_FORMAT=1 bash scripts/static_checks.sh
timed "wintest32 wine run" run_ctest --preset wintest32 -j "$jobs"

section "fuzzing"
timed "fuzz build" bash scripts/fuzz.sh build
await_background
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash scripts/fuzz.sh

end_section
echo "=== elapsed times"
printf '%s\n' "${timings[@]}"
echo "whole run: $((SECONDS - run_started)) s"
echo "all checks: $passed passed, $failed failed"
