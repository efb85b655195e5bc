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

echo "=== Windows libraries"
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
# The file checks of the native build, now that both libraries exist.
ctest --preset native -R '^check_aex' -j "$jobs"

echo "=== the Windows libraries under wine"
for preset in wintest64 wintest32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  started=$SECONDS
  ctest --preset "$preset" -j "$jobs"
  echo "$preset: wine run took $((SECONDS - started)) s"
done

echo "=== static checks"
bash scripts/static_checks.sh

echo "=== fuzzing"
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash scripts/fuzz.sh
