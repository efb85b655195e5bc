#!/usr/bin/env bash
# The renderer beside what a user would run instead, on testsrc2 clips encoded with libx264:
#   ffmpeg tile      ffmpeg's select/scale/tile chain (decodes every frame, keeps every Nth)
#   ffmpeg seeks     one accurate seek per planned frame, as many ffmpeg processes at once as
#                    cores (exact frames, the way per-timestamp thumbnailers work)
#   decode floor     decoding only the plan's frames (each keyframe group once, unreferenced
#                    pictures skipped) with as many single-threaded decoders as cores, nothing else
# Rows are run interleaved, RUNS times each; medians are printed with the renderer's ratios.
#   bash bench/cli_vs_ffmpeg.sh           # the short run: the 60 s clip, Split 16, all cores
#   bash bench/cli_vs_ffmpeg.sh --full    # 60 s and 10 min, keyframe every 60 and x264's
#                                         # default, Split 16 and 100, all cores and 2 cores,
#                                         # and the Current-mode --range case
#   RUNS=5 bash bench/cli_vs_ffmpeg.sh --full
#   ONLY='10 min.*Split 16' bash bench/cli_vs_ffmpeg.sh --full
#                                         # only the rows whose label matches (grep -E), and
#                                         # the --range case only when it matches "range"
set -euo pipefail
cd "$(dirname "$0")/.."

FULL=0
[ "${1:-}" = "--full" ] && FULL=1
RUNS=${RUNS:-3}
RATE=30
WORK=${WORK:-build/bench_cli}
mkdir -p "$WORK"
CLI=build/bench/cli/velmorandastine
FLOOR=build/bench/bench/decode_floor

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target velmorandastine decode_floor velm_plugin64 >/dev/null

# clip NAME SECONDS GOP(0: x264's default)
clip() {
  local path="$WORK/testsrc2_1080p_$1.mp4"
  if [ ! -f "$path" ]; then
    echo "making $path" >&2
    local gop=()
    [ "$3" != 0 ] && gop=(-g "$3")
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
      -i "testsrc2=size=1920x1080:rate=${RATE}:duration=$2" \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p "${gop[@]}" "$path"
  fi
  echo "$path"
}

now() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each command of a row, timed once; prints seconds.
run_cli() {  # clip split cpus; the peak resident memory in KB goes to $WORK/cli_peak
  local s; s=$(now)
  /usr/bin/time -o "$WORK/cli_peak" -f %M taskset -c "$3" "$CLI" "$1" -o "$WORK/velmorandastine.png" --split "$2" -y -q
  echo "$(( $(now) - s ))" | awk '{ printf "%.3f\n", $1 / 1e9 }'
}
run_tile() {  # clip split cpus
  local frames k g s
  frames=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$1")
  k=$((frames / $2)); g=$(awk -v n="$2" 'BEGIN { g = int(sqrt(n)); if (g * g < n) g++; print g }')
  s=$(now)
  taskset -c "$3" ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" \
    -vf "select='not(mod(n,${k}))',scale=iw/${g}:ih/${g}:flags=area,tile=${g}x${g}" -frames:v 1 "$WORK/ffmpeg_tile.png"
  echo "$(( $(now) - s ))" | awk '{ printf "%.3f\n", $1 / 1e9 }'
}
run_seeks() {  # clip split cpus processes
  local g s
  g=$(awk -v n="$2" 'BEGIN { g = int(sqrt(n)); if (g * g < n) g++; print g }')
  s=$(now)
  "$FLOOR" "$1" "$2" --plan | awk -v r="$RATE" '{ printf "%.6f %d\n", $1 / r, NR }' |
    taskset -c "$3" xargs -P "$4" -n 2 sh -c \
      'ffmpeg -nostdin -hide_banner -loglevel error -y -ss "$0" -i "'"$1"'" -frames:v 1 -vf scale=iw/'"$g"':ih/'"$g"':flags=area "'"$WORK"'/seek_$1.png"'
  echo "$(( $(now) - s ))" | awk '{ printf "%.3f\n", $1 / 1e9 }'
}
run_floor() {  # clip split cpus
  taskset -c "$3" "$FLOOR" "$1" "$2" | awk '{ print $1 }'
}

ALL_CPUS="0-$(( $(nproc) - 1 ))"
ROWS=()  # "clip split cpus label"
C60_60=$(clip 60s_gop60 60 60)
C60_D=$(clip 60s_gopdefault 60 0)
if [ "$FULL" = 1 ]; then
  C600_60=$(clip 600s_gop60 600 60)
  C600_D=$(clip 600s_gopdefault 600 0)
  for c in "$C60_60|60 s, keyframe every 60" "$C60_D|60 s, default GOP" "$C600_60|10 min, keyframe every 60" "$C600_D|10 min, default GOP"; do
    for split in 16 100; do
      for cpus in "$ALL_CPUS|$(nproc) cores" "0,1|2 cores"; do
        ROWS+=("${c%%|*}|$split|${cpus%%|*}|${c##*|}, Split $split, ${cpus##*|}")
      done
    done
  done
else
  ROWS+=("$C60_60|16|$ALL_CPUS|60 s, keyframe every 60, Split 16, $(nproc) cores")
  ROWS+=("$C60_D|16|$ALL_CPUS|60 s, default GOP, Split 16, $(nproc) cores")
fi

ONLY=${ONLY:-}
if [ -n "$ONLY" ]; then
  SELECTED=()
  for row in "${ROWS[@]}"; do
    if grep -qE -- "$ONLY" <<< "${row##*|}"; then SELECTED+=("$row"); fi
  done
  ROWS=("${SELECTED[@]}")
fi

declare -A T
for ((run = 1; run <= RUNS; run++)); do
  for i in "${!ROWS[@]}"; do
    IFS='|' read -r path split cpus label <<< "${ROWS[$i]}"
    procs=$(( $(taskset -c "$cpus" nproc) ))
    T[$i,cli]+="$(run_cli "$path" "$split" "$cpus") "
    T[$i,peak]+="$(cat "$WORK/cli_peak") "
    T[$i,tile]+="$(run_tile "$path" "$split" "$cpus") "
    T[$i,seeks]+="$(run_seeks "$path" "$split" "$cpus" "$procs") "
    T[$i,floor]+="$(run_floor "$path" "$split" "$cpus") "
  done
done

printf "%-48s %9s %9s %9s %9s %12s %10s %10s\n" "clip, sheet, cores (medians of $RUNS)" renderer "ff tile" "ff seeks" floor "vs best ff" "vs floor" "peak MB"
for i in "${!ROWS[@]}"; do
  IFS='|' read -r path split cpus label <<< "${ROWS[$i]}"
  m() { tr ' ' '\n' <<< "${T[$i,$1]}" | grep . | median; }
  cli=$(m cli); tile=$(m tile); seeks=$(m seeks); floor=$(m floor); peak=$(m peak)
  awk -v l="$label" -v c="$cli" -v t="$tile" -v s="$seeks" -v f="$floor" -v p="$peak" 'BEGIN {
    best = t < s ? t : s
    printf "%-48s %8.2fs %8.2fs %8.2fs %8.2fs %11.2fx %9.2fx %10.0f\n", l, c, t, s, f, best / c, c / f, p / 1024 }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$FULL" = 1 ] && { [ -z "$ONLY" ] || grep -qE -- "$ONLY" <<< "range"; }; then
  # Current mode over a range on a clip with one keyframe: every sheet shares most frames.
  ONE=$WORK/testsrc2_1080p_one_keyframe_250.mp4
  [ -f "$ONE" ] || ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=10" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 1000 "$ONE"
  s=$(now)
  summary=$("$CLI" "$ONE" -o "$WORK/range.mkv" --mode current --per 12 --range 0-5 -y -v 2>&1 | tail -1)
  echo "--mode current --per 12 --range 0-5 on 250 frames with one keyframe: $(( ($(now) - s) / 1000000 )) ms"
  echo "  $summary"
fi
