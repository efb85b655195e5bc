#!/usr/bin/env bash
# Seek previews (WebVTT sprite sheets of 320-pixel thumbnails every 10 s, 10 x 10 to a sheet, JPEG)
# made by the renderer beside FFmpeg's fps + scale + tile pipeline making the same sprites in one
# process on all its threads (it decodes every frame and keeps one every interval), on 1080p
# testsrc2 clips with light noise at 8 Mbit/s, encoded by libx264 with its default keyframe
# interval. The fast rows set the renderer's --fast (each thumbnail the keyframe nearest its cue's
# start) beside FFmpeg decoding keyframes only (-skip_frame nokey) through the same fps + scale +
# tile. Every row runs on all the usable cores and on 2 (taskset); each is run RUNS times and the
# median wall time printed with the ratio.
#   bash bench/seek_preview_vs_ffmpeg.sh                 # the 20-minute and 2-hour clips
#   MINUTES="20 60" bash bench/seek_preview_vs_ffmpeg.sh  # other lengths
#   CLIPS="a.mp4 b.mkv" bash bench/seek_preview_vs_ffmpeg.sh
#   INTERVAL=7 RUNS=1 JOBS=3 bash bench/seek_preview_vs_ffmpeg.sh
#   FAST=yes bash bench/seek_preview_vs_ffmpeg.sh           # the fast rows only
# Longer clips are made from the 20-minute one, copied end to end (no re-encoding).
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-3}
INTERVAL=${INTERVAL:-10}
MINUTES=${MINUTES:-"20 120"}
FAST=${FAST:-"no yes"}
JOBS=${JOBS:-$(nproc)}
WORK=${WORK:-build/bench_preview}
CLI=build/bench/cli/velmorandastine
mkdir -p "$WORK"

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$JOBS" --target velmorandastine velm_plugin64 >/dev/null

base="$WORK/testsrc2_1080p_20min.mp4"
make_base() {
  [ -f "$base" ] && return
  echo "making $base" >&2
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc2=s=1920x1080:r=25,noise=alls=4:allf=t" -t 1200 \
    -c:v libx264 -preset veryfast -b:v 8M -maxrate 10M -bufsize 16M -pix_fmt yuv420p "$base"
}

# clip MINUTES: the path of a clip of that many minutes (a whole multiple of 20).
clip() {
  make_base
  [ "$1" = 20 ] && { echo "$base"; return; }
  local path="$WORK/testsrc2_1080p_$1min.mp4" list="$WORK/list_$1.txt"
  if [ ! -f "$path" ]; then
    : > "$list"
    for _ in $(seq $(($1 / 20))); do echo "file '$(realpath "$base")'" >> "$list"; done
    ffmpeg -nostdin -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -c copy "$path"
  fi
  echo "$path"
}

# seconds CMD...: wall time of one run.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# renderer CLIP [--fast]
renderer() {
  rm -rf "$WORK/out_r" && mkdir -p "$WORK/out_r"
  "$CLI" "$1" -q -y -o "$WORK/out_r/preview.vtt" --interval "$INTERVAL" ${2:-}
}

# ffmpeg_tile CLIP [-skip_frame nokey]
ffmpeg_tile() {
  rm -rf "$WORK/out_f" && mkdir -p "$WORK/out_f"
  ffmpeg -nostdin -hide_banner -loglevel error -y ${2:-} -i "$1" \
    -vf "fps=1/$INTERVAL,scale=320:180,tile=10x10" -q:v 2 "$WORK/out_f/preview-%03d.jpg"
}

paths=()
if [ -n "${CLIPS:-}" ]; then
  read -r -a paths <<< "$CLIPS"
else
  for m in $MINUTES; do paths+=("$(clip "$m")"); done
fi
all_cores=$(taskset -cp $$ | sed 's/.*: //')
two_cores=$(echo "$all_cores" | tr ',' '\n' | sed 's/-.*//' | head -1)
two_cores="$two_cores,$((two_cores + 1))"

printf "%-34s %6s %5s %12s %12s %7s\n" "clip" "cores" "fast" "renderer s" "ffmpeg s" "ratio"
for path in "${paths[@]}"; do
  for fast in $FAST; do
    r_more="" f_more=""
    [ "$fast" = yes ] && r_more="--fast" f_more="-skip_frame nokey"
    for cores in "$all_cores" "$two_cores"; do
      r_times=() f_times=()
      for _ in $(seq "$RUNS"); do
        r_times+=("$(seconds taskset -c "$cores" bash -c "$(declare -f renderer); CLI=$CLI WORK=$WORK INTERVAL=$INTERVAL renderer '$path' '$r_more'")")
        f_times+=("$(seconds taskset -c "$cores" bash -c "$(declare -f ffmpeg_tile); WORK=$WORK INTERVAL=$INTERVAL ffmpeg_tile '$path' '$f_more'")")
      done
      r=$(printf "%s\n" "${r_times[@]}" | median)
      f=$(printf "%s\n" "${f_times[@]}" | median)
      printf "%-34s %6s %5s %12.2f %12.2f %6.2fx\n" "$(basename "$path")" "$cores" "$fast" "$r" \
        "$f" "$(echo "$f / $r" | bc -l)"
    done
  done
done
echo "sprites: renderer $(ls "$WORK/out_r" | wc -l) files, ffmpeg $(ls "$WORK/out_f" | wc -l) files"
