#!/usr/bin/env bash
# What the options that choose frames cost, on 1080p testsrc2 clips made with x264's defaults
# (veryfast; a keyframe every 250 frames, and at cuts):
#   --scenes       on a clip cut into 150 shots of 4 s (the pattern and its negative in turn):
#                  one cell per shot (the 100 with the largest cuts), beside FFmpeg's own
#                  single-process pipeline (select by scene score, scale, tile of 13x12, so
#                  that it too looks over the whole clip), on every core and on 2
#   --fast         on the uncut clip: the keyframe nearest each cell, beside the exact sheet,
#                  at Split 16 and 100
#   --skip-blank, --skip-blurry
#                  on the uncut clip (no frame blank or soft): what judging frames that pass
#                  costs beside the exact sheet, at Split 100, on every core and on 2
# Medians of RUNS runs (default 3) are printed. PART=scenes, fast or judged runs only those rows.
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

# clip PATH [FILTER]
clip() {
  [ -f "$1" ] && return
  echo "making $1" >&2
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc2=size=1920x1080:rate=30:duration=${LENGTH}" -vf "${2:-null}" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$1"
}
# Shots of 4 s: testsrc2 and its negative in turn, so that every cut is a clear one.
CLIP="$WORK/shots_1080p_${LENGTH}s.mp4"
clip "$CLIP" "negate=enable='lt(mod(t,8),4)'"
PLAIN="$WORK/plain_1080p_${LENGTH}s.mp4"
clip "$PLAIN"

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

# The first two of the cores this runs on (a list such as 1,14 or a range such as 0-3).
# (awk reads to the end: head would close the pipe early and pipefail end the script)
TWO=$(echo "$CORES" | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done |
  awk 'NR <= 2' | paste -sd,)
PART=${PART:-all}
# Every core and the first two; once when they are the same.
SETS=$(printf '%s\n' "$CORES" "$TWO" | awk '!seen[$0]++')
[ "$PART" = all ] || [ "$PART" = scenes ] && for cores in $SETS; do
  ff=$(timed taskset -c "$cores" ffmpeg -nostdin -y -i "$CLIP" \
    -vf "select='gt(scene,0.3)',scale=148:83,tile=13x12" -frames:v 1 -fps_mode vfr \
    "$WORK/ffmpeg_scenes.png")
  ours=$(timed taskset -c "$cores" "$CLI" "$CLIP" --scenes -y -o "$WORK/scenes.png")
  echo "cores $cores"
  row "  ffmpeg select(scene)+scale+tile" "$ff" "$ff"
  row "  velmorandastine --scenes" "$ours" "$ff"
done
[ "$PART" = all ] || [ "$PART" = fast ] && for split in 16 100; do
  exact=$(timed taskset -c "$CORES" "$CLI" "$PLAIN" --split $split -y -o "$WORK/exact.png")
  fast=$(timed taskset -c "$CORES" "$CLI" "$PLAIN" --split $split --fast -y -o "$WORK/fast.png")
  echo "cores $CORES, Split $split"
  row "  exact sheet" "$exact" "$exact"
  row "  --fast" "$fast" "$exact"
done
[ "$PART" = all ] || [ "$PART" = judged ] && for cores in $SETS; do
  exact=$(timed taskset -c "$cores" "$CLI" "$PLAIN" --split 100 -y -o "$WORK/exact.png")
  blank=$(timed taskset -c "$cores" "$CLI" "$PLAIN" --split 100 --skip-blank -y -o "$WORK/blank.png")
  blurry=$(timed taskset -c "$cores" "$CLI" "$PLAIN" --split 100 --skip-blurry -y \
    -o "$WORK/blurry.png")
  echo "cores $cores, Split 100"
  row "  exact sheet" "$exact" "$exact"
  row "  --skip-blank" "$blank" "$exact"
  row "  --skip-blurry" "$blurry" "$exact"
done
true
