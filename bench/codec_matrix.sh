#!/usr/bin/env bash
# The renderer on every codec and container it meets, beside what a user would run instead, on
# hard-to-compress clips (testsrc2 under moving noise) made here with the ffmpeg tool:
#   ff tile      ffmpeg decoding the whole clip, keeping the plan's frames (select on their
#                numbers), scaling them and tiling them into one picture
#   ff seeks     one accurate seek per planned frame, as many ffmpeg processes at once as cores
#   floor        decoding only the plan's frames, each keyframe group once, one single-threaded
#                decoder per core, nothing converted (bench/decode_floor.cpp)
# Exact: the plan's frames as the renderer's decoder gives them (decode_floor --md5, the same
# decoder and requests as the renderer's workers), and as the seeks give them, each hashed and
# matched against the same frame out of one decode of the whole clip (ffmpeg's framemd5): cells
# that match / cells (the seeks on at most 16 cells, evenly spread); for the seeks that miss,
# the lowest PSNR among their cells. Every process runs on CPUS.
#   bash bench/codec_matrix.sh                 # all rows, Split 16 and 100, on CPUS
#   CPUS=12,13 RUNS=3 bash bench/codec_matrix.sh
#   ONLY='HEVC|ProRes' bash bench/codec_matrix.sh   # rows whose label matches (grep -E)
#   SECONDS_1080=20 SECONDS_4K=3 ...           # clip lengths (defaults: a few minutes on 2 cores)
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-1}
CPUS=${CPUS:-0-$(( $(nproc) - 1 ))}
S1080=${SECONDS_1080:-20}
S4K=${SECONDS_4K:-3}
WORK=${WORK:-build/bench_codecs}
mkdir -p "$WORK"
CLI=build/bench/cli/velmorandastine
FLOOR=build/bench/bench/decode_floor

cmake --preset bench >/dev/null
taskset -c "$CPUS" cmake --build --preset bench -j "$(( $(taskset -c "$CPUS" nproc) + 1 ))" \
  --target velmorandastine decode_floor velm_plugin64 >/dev/null

FF=(taskset -c "$CPUS" ffmpeg -nostdin -hide_banner -loglevel error -y)
noise() { echo "testsrc2=size=$1:rate=$2:duration=$3,noise=alls=14:allf=t+u"; }
# make NAME ARGS...: the clip, encoded once
make_clip() {
  local path="$WORK/$1"; shift
  if [ ! -s "$path" ]; then
    echo "making $path" >&2
    "${FF[@]}" "$@" "$path"
  fi
  echo "$path"
}

H264=$(make_clip h264_1080p.mp4 -f lavfi -i "$(noise 1920x1080 25 "$S1080")" \
  -c:v libx264 -preset veryfast -b:v 12M -pix_fmt yuv420p)
H264_MKV=$(make_clip h264_1080p.mkv -i "$H264" -c copy)
H264_TS=$(make_clip h264_1080p.ts -i "$H264" -c copy)
HEVC=$(make_clip hevc10_4k.mp4 -f lavfi -i "$(noise 3840x2160 25 "$S4K")" \
  -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -b:v 30M -x265-params log-level=none -tag:v hvc1)
VP9=$(make_clip vp9_1080p.webm -f lavfi -i "$(noise 1920x1080 25 "$(( S1080 / 2 ))")" \
  -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 8M)
if ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libsvtav1; then
  AV1=$(make_clip av1_1080p.mp4 -f lavfi -i "$(noise 1920x1080 25 "$(( S1080 / 2 ))")" \
    -c:v libsvtav1 -preset 12 -b:v 6M)
else
  AV1=$(make_clip av1_1080p.mp4 -f lavfi -i "$(noise 1920x1080 25 "$(( S1080 / 2 ))")" \
    -c:v libaom-av1 -cpu-used 8 -row-mt 1 -b:v 6M)
fi
MPEG2=$(make_clip mpeg2_1080i.ts -f lavfi -i "$(noise 1920x1080 25 "$S1080")" \
  -c:v mpeg2video -b:v 20M -maxrate 30M -bufsize 10M -flags +ilme+ildct -top 1 -g 15 -bf 2)
PRORES=$(make_clip prores_hq_1080p.mov -f lavfi -i "$(noise 1920x1080 25 "$(( S1080 / 2 ))")" \
  -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le)

CLIPS=("$H264|H.264 1080p MP4" "$H264_MKV|same H.264 in MKV" "$H264_TS|same H.264 in TS"
       "$HEVC|HEVC 10-bit 4K MP4" "$VP9|VP9 1080p WebM" "$AV1|AV1 1080p MP4"
       "$MPEG2|MPEG-2 1080i TS" "$PRORES|ProRes 422 HQ MOV")
ROWS=()
for c in "${CLIPS[@]}"; do
  for split in 16 100; do ROWS+=("${c%%|*}|$split|${c##*|}, Split $split"); done
done
if [ -n "${ONLY:-}" ]; then
  SELECTED=()
  for row in "${ROWS[@]}"; do grep -qE -- "$ONLY" <<< "${row##*|}" && SELECTED+=("$row"); done
  ROWS=("${SELECTED[@]}")
fi

now() { date +%s%N; }
since() { echo "$(( $(now) - $1 ))" | awk '{ printf "%.3f\n", $1 / 1e9 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rate() { taskset -c "$CPUS" ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$1"; }
grid() { awk -v n="$1" 'BEGIN { g = int(sqrt(n)); if (g * g < n) g++; print g }'; }
select_expr() { awk 'BEGIN { ORS = "" } { if (NR > 1) print "+"; print "eq(n\\," $1 ")" }' "$1"; }
# A planned frame's seek time: a quarter of a frame before its own, so that rounding never
# lands the seek past it.
seek_times() { awk -v r="$(rate "$1")" 'BEGIN { split(r, q, "/"); r = q[1] / q[2] }
  { t = ($1 - 0.25) / r; if (t < 0) t = 0; printf "%.6f %d\n", t, $1 }' "$2"; }

run_cli() {  # clip split; the peak resident memory in KB goes to $WORK/cli_peak
  local s; s=$(now)
  /usr/bin/time -o "$WORK/cli_peak" -f %M taskset -c "$CPUS" "$CLI" "$1" -o "$WORK/sheet.png" \
    --split "$2" -y -q
  since "$s"
}
run_tile() {  # clip split plan
  local g s; g=$(grid "$2"); s=$(now)
  "${FF[@]}" -i "$1" -vf "select='$(select_expr "$3")',scale=iw/${g}:ih/${g}:flags=area,tile=${g}x${g}" \
    -frames:v 1 "$WORK/ffmpeg_tile.png"
  since "$s"
}
run_seeks() {  # clip split plan
  local g s procs; g=$(grid "$2"); procs=$(taskset -c "$CPUS" nproc); s=$(now)
  seek_times "$1" "$3" | taskset -c "$CPUS" xargs -P "$procs" -n 2 sh -c \
    '"$0" -nostdin -hide_banner -loglevel error -y -ss "$1" -i "'"$1"'" -frames:v 1 -vf scale=iw/'"$g"':ih/'"$g"':flags=area "'"$WORK"'/seek_$2.png"' ffmpeg
  since "$s"
}
run_floor() { taskset -c "$CPUS" "$FLOOR" "$1" "$2" | awk '{ print $1 }'; }

# check clip split plan: "renderer exact/cells  seeks exact/cells (lowest PSNR of a miss)"
check() {
  local ref="$WORK/ref.md5" n miss worst
  "${FF[@]}" -i "$1" -vf "select='$(select_expr "$3")'" -fps_mode passthrough -f framemd5 - 2>/dev/null |
    grep -v '^#' | awk -F', *' '{ print $6 }' | paste -d' ' "$3" - > "$ref"
  n=$(wc -l < "$3")
  local ours; ours=$(taskset -c "$CPUS" "$FLOOR" "$1" "$2" --md5 | join - "$ref" | awk '$2 == $3' | wc -l)
  miss=0; worst=inf; none=0
  while read -r t frame; do
    local sum; sum=$("${FF[@]}" -ss "$t" -i "$1" -frames:v 1 -f framemd5 - 2>/dev/null | grep -v '^#' | awk -F', *' '{ print $6 }')
    if [ "$sum" != "$(awk -v f="$frame" '$1 == f { print $2 }' "$ref")" ]; then
      miss=$((miss + 1))
      local p=inf
      [ -z "$sum" ] && none=$((none + 1))
      if [ -n "$sum" ]; then
        p=$("${FF[@]}" -ss "$t" -i "$1" -i "$1" -filter_complex \
          "[0:v]trim=end_frame=1,setpts=PTS-STARTPTS[a];[1:v]select='eq(n\\,$frame)',setpts=PTS-STARTPTS[b];[a][b]psnr=stats_file=-" \
          -f null - 2>/dev/null | sed -n 's/.*psnr_avg:\([0-9.inf]*\).*/\1/p' | head -1)
      fi
      worst=$(awk -v a="$worst" -v b="${p:-inf}" 'BEGIN { if (a == "inf" || (b != "inf" && b + 0 < a + 0)) print b; else print a }')
    fi
  done < <(seek_times "$1" "$3" | awk -v n="$n" 'BEGIN { k = int((n + 15) / 16) } (NR - 1) % k == 0')
  local tried; tried=$(awk -v n="$n" 'BEGIN { k = int((n + 15) / 16); print int((n + k - 1) / k) }')
  if [ "$miss" = 0 ]; then
    echo "$ours/$n $tried/$tried"
  else
    local nf=""; [ "$none" != 0 ] && nf=",$none-no-frame"
    echo "$ours/$n $((tried - miss))/$tried(${worst}dB$nf)"
  fi
}

declare -A T
for i in "${!ROWS[@]}"; do
  IFS='|' read -r path split label <<< "${ROWS[$i]}"
  taskset -c "$CPUS" "$FLOOR" "$path" "$split" --plan > "$WORK/plan_$i"
  T[$i,exact]=$(check "$path" "$split" "$WORK/plan_$i")
done
for ((run = 1; run <= RUNS; run++)); do
  for i in "${!ROWS[@]}"; do
    IFS='|' read -r path split label <<< "${ROWS[$i]}"
    T[$i,cli]+="$(run_cli "$path" "$split") "
    T[$i,peak]+="$(cat "$WORK/cli_peak") "
    T[$i,tile]+="$(run_tile "$path" "$split" "$WORK/plan_$i") "
    T[$i,seeks]+="$(run_seeks "$path" "$split" "$WORK/plan_$i") "
    T[$i,floor]+="$(run_floor "$path" "$split") "
  done
done

echo "cores $CPUS ($(taskset -c "$CPUS" nproc)), medians of $RUNS"
printf "| %-28s | %8s | %8s | %8s | %8s | %10s | %8s | %7s | %8s | %s |\n" "clip, sheet" renderer \
  "ff tile" "ff seeks" floor "best peer/" "/floor" "peak MB" "exact" "seeks exact"
printf "|%s|\n" "---|---|---|---|---|---|---|---|---|---"
for i in "${!ROWS[@]}"; do
  IFS='|' read -r path split label <<< "${ROWS[$i]}"
  m() { tr ' ' '\n' <<< "${T[$i,$1]}" | grep . | median; }
  read -r ours seeks_exact <<< "${T[$i,exact]}"
  awk -v l="$label" -v c="$(m cli)" -v t="$(m tile)" -v s="$(m seeks)" -v f="$(m floor)" \
    -v p="$(m peak)" -v e="$ours" -v x="$seeks_exact" 'BEGIN {
    best = t < s ? t : s
    printf "| %-28s | %7.2fs | %7.2fs | %7.2fs | %7.2fs | %9.2fx | %7.2fx | %7.0f | %8s | %s |\n",
      l, c, t, s, f, best / c, c / f, p / 1024, e, x }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
