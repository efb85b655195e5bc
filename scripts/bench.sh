#!/usr/bin/env bash
# Builds the optimised benchmark preset and runs the render benchmark; extra arguments go to it
# (e.g. --benchmark_filter=split:16).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
./build/bench/bench/render_bench "$@"
