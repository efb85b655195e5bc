#!/usr/bin/env bash
# Builds the libFuzzer targets (ASan + UBSan), replays the committed corpus, then fuzzes each
# target for FUZZ_SECONDS (default 60). A crash is saved under build/fuzz/artifacts/: copy it into
# tests/fuzz/corpus/<target>/ to keep it as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz

artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
for corpus in tests/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  binary=build/fuzz/tests/fuzz/$target
  [ -x "$binary" ] || continue
  work=$(mktemp -d)
  echo "=== fuzzing $target for ${seconds}s"
  "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$work" "$corpus" 2>&1 | grep -E '^stat::number_of_executed_units|^==|ERROR|runtime error' || true
  rm -rf "$work"
  if ls "$artifacts/$target-"* >/dev/null 2>&1; then
    echo "fuzzing $target found a failure: see $artifacts" >&2
    exit 1
  fi
done
