#!/usr/bin/env bash
# What the options that choose frames cost, on a 1080p testsrc2 clip with x264's default GOP
# (a keyframe every 250 frames) cut into shots every few seconds by a change of pattern:
#   --scenes       one cell per shot, beside FFmpeg's own single-process pipeline
#                  (select by scene score, scale, tile), on every core and on 2
#   --fast         the keyframe nearest each cell, beside the exact sheet
# Medians of RUNS runs (default 3) are printed.
#   bash bench/frame_choice.sh                  # the 10-minute clip
#   SECONDS_LONG=60 bash bench/frame_choice.sh  # a shorter clip
#   CLI=build/bench/cli/velmorandastine bash bench/frame_choice.sh
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-3}
LENGTH=${SECONDS_LONG:-600}
WORK=${WORK:-build/bench_choice}
CLI=${CLI:-build/native/cli/velmorandastine}
CORES=$(taskset -pc $$ | sed 's/.*: //')
mkdir -p "$WORK"

# Shots of 4 s: testsrc2 and its negative in turn, so that every cut is a clear one.
CLIP="$WORK/shots_1080p_${LENGTH}s.mp4"
if [ ! -f "$CLIP" ]; then
  echo "making $CLIP" >&2
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc2=size=1920x1080:rate=30:duration=${LENGTH}" \
    -vf "negate=enable='lt(mod(t,8),4)'" -c:v libx264 -preset veryfast -pix_fmt yuv420p "$CLIP"
fi

# median of the wall seconds of RUNS runs of the command
timed() {
  local times=()
  for _ in $(seq "$RUNS"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p"
}

row() {  # LABEL SECONDS BASE_SECONDS
  printf '%-44s %8.2f s   %5.2fx\n' "$1" "$2" "$(echo "$3 / $2" | bc -l)"
}

TWO=$(echo "$CORES" | sed 's/[-,].*//')
TWO="$TWO,$((TWO + 1))"
for cores in "$CORES" "$TWO"; do
  ff=$(timed taskset -c "$cores" ffmpeg -nostdin -y -i "$CLIP" \
    -vf "select='gt(scene,0.3)',scale=192:108,tile=10x10" -frames:v 1 -fps_mode vfr \
    "$WORK/ffmpeg_scenes.png")
  ours=$(timed taskset -c "$cores" "$CLI" "$CLIP" --scenes -y -o "$WORK/scenes.png")
  echo "cores $cores"
  row "  ffmpeg select(scene)+scale+tile" "$ff" "$ff"
  row "  velmorandastine --scenes" "$ours" "$ff"
done
exact=$(timed taskset -c "$CORES" "$CLI" "$CLIP" --split 100 -y -o "$WORK/exact.png")
fast=$(timed taskset -c "$CORES" "$CLI" "$CLIP" --split 100 --fast -y -o "$WORK/fast.png")
echo "cores $CORES, Split 100"
row "  exact sheet" "$exact" "$exact"
row "  --fast" "$fast" "$exact"
