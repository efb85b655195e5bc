#!/usr/bin/env bash
# HDR sheets: a 4K HEVC 10-bit PQ clip (10 s of testsrc2 at 24 fps, made once), the colour
# stage's cost per frame beside decoding's (bench/colour_cost.cpp), then the renderer's whole
# run with the default tone mapping against --hdr keep (16-bit PNG) at Split 16 and 100, on all
# cores and on 2. Medians of RUNS runs of each, taken in turns; the goal is tone-mapped within
# 1.15x of keep.
#   bash bench/hdr_sheets.sh      RUNS=5 CORES=4-7 TWO=4-5 bash bench/hdr_sheets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
WORK=${WORK:-build/bench_hdr}
mkdir -p "$WORK"
CLI=build/bench/cli/velmorandastine
COST=build/bench/bench/colour_cost

cmake --preset bench >/dev/null
cmake --build --preset bench -j "${JOBS:-$(nproc)}" --target velmorandastine colour_cost velm_plugin64 >/dev/null

CLIP=$WORK/pq_4k.mkv
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP ..."
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=3840x2160:r=24:d=10 \
    -vf "format=yuv420p,setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709,zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt2020:t=smpte2084:m=bt2020nc:r=tv:npl=203,format=yuv420p10le" \
    -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=48 \
    -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc "$CLIP"
fi

"$COST" "$CLIP" 24

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() {  # seconds of one run of the renderer with the given cores and arguments
  local cores=$1; shift
  local t0 t1
  t0=$(date +%s.%N)
  taskset -c "$cores" "$CLI" "$CLIP" -q -y -o "$WORK/out.png" "$@" >/dev/null
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}

all=${CORES:-0-$(($(nproc) - 1))}  # CORES and TWO: the cores of the two rows
two=${TWO:-0-1}
printf '%-22s %10s %10s %8s\n' "case" "tonemap s" "keep s" "ratio"
for cores in "$all" "$two"; do
  for split in 16 100; do
    # Interleaved, so that whatever else the machine does weighs on both alike.
    mapped_runs="" kept_runs=""
    for _ in $(seq "$RUNS"); do
      mapped_runs+="$(seconds "$cores" --split "$split" --depth 16)"$'\n'
      kept_runs+="$(seconds "$cores" --split "$split" --depth 16 --hdr keep)"$'\n'
    done
    mapped=$(printf '%s' "$mapped_runs" | median)
    kept=$(printf '%s' "$kept_runs" | median)
    printf '%-22s %10.3f %10.3f %8.3f\n' "cores $cores, Split $split" "$mapped" "$kept" \
      "$(echo "$mapped / $kept" | bc -l)"
  done
done
