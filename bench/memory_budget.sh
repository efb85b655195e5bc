#!/usr/bin/env bash
# Peak resident memory (GNU time's maximum resident set) and time of the runs the one memory
# budget bounds: a 60 s Current-mode range of a 10-minute 1080p clip with and without
# --memory 1G, a batch of 8 short 4K clips at Split 100 with the default job count, and a 4K
# HEVC 10-bit sheet at Split 100 with and without --memory 1G. The clips are made once with the
# ffmpeg tool (testsrc2 with noise; the 10-minute clip is a 20 s piece repeated without
# re-encoding).
#   bash bench/memory_budget.sh
#   CLI=/path/to/velmorandastine bash bench/memory_budget.sh   # another build
#   CORES=6,7 bash bench/memory_budget.sh                      # pinned to these cores
set -euo pipefail
cd "$(dirname "$0")/.."

WORK=${WORK:-build/bench_memory}
CLI=${CLI:-build/native/cli/velmorandastine}
CORES=${CORES:-}
RANGE=${RANGE:-60}
mkdir -p "$WORK"
pin=()
[ -n "$CORES" ] && pin=(taskset -c "$CORES")

if [ "$CLI" = build/native/cli/velmorandastine ]; then
  cmake --preset native >/dev/null
  "${pin[@]}" cmake --build --preset native -j "$(nproc)" --target velmorandastine >/dev/null
fi

make_clip() {  # name size seconds codec-options...
  local out="$WORK/$1" size=$2 seconds=$3
  shift 3
  [ -f "$out" ] && return
  echo "making $out" >&2
  "${pin[@]}" ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc2=size=${size}:rate=25:duration=${seconds},noise=alls=12:allf=t" "$@" "$out"
}

make_clip piece1080.mp4 1920x1080 20 -c:v libx264 -preset ultrafast -crf 32 -pix_fmt yuv420p -g 50
if [ ! -f "$WORK/long1080.mp4" ]; then
  for _ in $(seq 30); do echo "file piece1080.mp4"; done >"$WORK/pieces.txt"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f concat -safe 0 -i "$WORK/pieces.txt" \
    -c copy "$WORK/long1080.mp4"
fi
for i in 1 2 3 4 5 6 7 8; do
  make_clip "in4k_$i.mp4" 3840x2160 2 -c:v libx264 -preset ultrafast -crf 30 -pix_fmt yuv420p -g 25
done
make_clip hevc4k.mp4 3840x2160 12 -c:v libx265 -preset ultrafast -crf 30 \
  -x265-params log-level=error:keyint=50 -pix_fmt yuv420p10le -tag:v hvc1

measure() {  # label, then the renderer's arguments
  local label=$1
  shift
  "${pin[@]}" /usr/bin/time -f '%M %e' -o "$WORK/time.txt" "$CLI" "$@" -y -q
  awk -v label="$label" '{ printf "%-52s peak %7.0f MiB  %6.2f s\n", label, $1 / 1024, $2 }' \
    "$WORK/time.txt"
}

mkdir -p "$WORK/out"
measure "${RANGE} s Current-mode range, Split 16, --memory 1G" "$WORK/long1080.mp4" \
  -o "$WORK/out/range.mkv" --split 16 --mode current --range "0-$RANGE" --memory 1G
measure "${RANGE} s Current-mode range, Split 16" "$WORK/long1080.mp4" \
  -o "$WORK/out/range.mkv" --split 16 --mode current --range "0-$RANGE"
measure "8 4K inputs, Split 100, default jobs" "$WORK"/in4k_*.mp4 -o "$WORK/out/{stem}.png" \
  --split 100
measure "4K HEVC 10-bit, Split 100, --memory 1G" "$WORK/hevc4k.mp4" -o "$WORK/out/hevc.png" \
  --split 100 --memory 1G
measure "4K HEVC 10-bit, Split 100" "$WORK/hevc4k.mp4" -o "$WORK/out/hevc.png" --split 100
rm -rf "$WORK/out" "$WORK/time.txt"
