#!/usr/bin/env bash
# Builds the optimised benchmark preset and runs the render benchmark: SmartRender through the
# headless host beside the plain-loop floor. Arguments replace the default flags, e.g.
#   bash scripts/bench.sh --benchmark_filter=split:16
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
if [ $# -eq 0 ]; then
  # Interleaved repetitions, so that a busy machine weighs on every variant alike.
  set -- --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
fi
./build/bench/bench/render_bench "$@"
