#!/usr/bin/env bash
# Peak memory (maximum resident set, from GNU time) of a 30 s and of a 120 s --range video to
# .mkv (FFV1) of the same clip: the two should be within a few percent, memory being flat in
# the length of the range.
#   bash bench/mkv_memory.sh                   # 1920x1080, the default
#   SIZE=640x360 bash bench/mkv_memory.sh      # the same measure in a fraction of the time
#   SHORT=10 LONG=40 bash bench/mkv_memory.sh  # other range lengths, in seconds
set -euo pipefail
cd "$(dirname "$0")/.."

SIZE=${SIZE:-1920x1080}
SHORT=${SHORT:-30}
LONG=${LONG:-120}
SPLIT=${SPLIT:-4}
RATE=24
WORK=${WORK:-build/bench_cli}
mkdir -p "$WORK"
CLIP="$WORK/testsrc2_${SIZE}_$((LONG + 2))s.mp4"
CLI=build/native/cli/velmorandastine

cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target velmorandastine >/dev/null

if [ ! -f "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc2=size=${SIZE}:rate=${RATE}:duration=$((LONG + 2))" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 48 "$CLIP"
fi

peak_kb() {
  /usr/bin/time -f '%M' -o "$WORK/peak.txt" "$CLI" "$CLIP" -o "$WORK/range.mkv" -y -q \
    --split "$SPLIT" --mode current --per 6 --range "0-$1"
  cat "$WORK/peak.txt"
}

short=$(peak_kb "$SHORT")
long=$(peak_kb "$LONG")
awk -v s="$short" -v l="$long" -v a="$SHORT" -v b="$LONG" -v size="$SIZE" 'BEGIN {
  printf "%s, --range 0-%s to .mkv: peak %.1f MB\n", size, a, s / 1024
  printf "%s, --range 0-%s to .mkv: peak %.1f MB\n", size, b, l / 1024
  printf "difference: %+.1f %%\n", (l - s) * 100 / s
}'
rm -f "$WORK/range.mkv" "$WORK/peak.txt"
