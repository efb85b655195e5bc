#!/usr/bin/env bash
# Everything CI checks, from a fresh machine: install, build both presets, run every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
jobs=$(nproc)

for preset in native asan; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== static checks"
bash scripts/static_checks.sh

echo "=== fuzzing"
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash scripts/fuzz.sh
