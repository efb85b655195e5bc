#!/usr/bin/env bash
# Builds the optimised benchmark preset and runs the render benchmark: SmartRender through the
# headless host, with nothing, box sums or block means on the layer's frames (aid 0, 1, 2; the
# renderer's frames carry block means), beside the plain-loop floor.
# SmartRender's floor_ms is the memory-bandwidth floor (the source bytes the sheet reads over a
# single-thread read bandwidth measured in the same run) and x_floor its time as a multiple of
# it; BM_BuildBlockMeans and BM_BuildBoxSums are the cost of one frame's means and sums, paid on
# the renderer's decoding workers.
# Arguments replace the default flags, e.g.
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
