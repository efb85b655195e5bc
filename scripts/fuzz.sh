#!/usr/bin/env bash
# Builds the libFuzzer targets (ASan + UBSan), replays the committed corpus, then fuzzes every
# target for FUZZ_SECONDS (default 60), all targets at once. A crash is saved under
# build/fuzz/artifacts/: copy it into tests/fuzz/corpus/<target>/ to keep it as a regression case.
# `fuzz.sh build` only builds the targets.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

mapfile -t targets < <(cd tests/fuzz/corpus && ls -d -- */ | tr -d /)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"
[ "${1:-}" != build ] || exit 0
ctest --preset fuzz

artifacts=build/fuzz/artifacts
logs=build/fuzz/logs
rm -rf "$artifacts" "$logs"
mkdir -p "$artifacts" "$logs"
pids=()
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  echo "=== fuzzing $target for ${seconds}s"
  build/fuzz/tests/fuzz/$target -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$work" "tests/fuzz/corpus/$target" \
    >"$logs/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed=1
  target=${targets[$i]}
  runs=$(grep -E '^stat::number_of_executed_units' "$logs/$target.log" | awk '{print $2}')
  echo "$target: ${runs:-0} executions in ${seconds}s"
  if ls "$artifacts/$target-"* >/dev/null 2>&1; then
    echo "fuzzing $target found a failure (see $artifacts):" >&2
    grep -E 'ERROR|runtime error|SUMMARY' "$logs/$target.log" | head -5 >&2
    failed=1
  fi
done
exit "$failed"
