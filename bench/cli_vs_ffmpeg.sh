#!/usr/bin/env bash
# A Split 16 sheet of a 60-second 1080p H.264 clip: the renderer (exact frames by seeking) beside
# ffmpeg's select/scale/tile filter chain (which decodes every frame), on the same clip.
#   bash bench/cli_vs_ffmpeg.sh            # GOP of 2 s (keyint 60 at 30 fps)
#   GOP=250 bash bench/cli_vs_ffmpeg.sh    # x264's default keyframe distance
set -euo pipefail
cd "$(dirname "$0")/.."

GOP=${GOP:-60}
RATE=30
SECONDS_LONG=60
WORK=${WORK:-build/bench_cli}
mkdir -p "$WORK"
CLIP="$WORK/testsrc_1080p_${SECONDS_LONG}s_gop${GOP}.mp4"
CLI=build/native/cli/velmorandastine

cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target velmorandastine >/dev/null

if [ ! -f "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc=size=1920x1080:rate=${RATE}:duration=${SECONDS_LONG}" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g "$GOP" "$CLIP"
fi
FRAMES=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$CLIP")
K=$((FRAMES / 16))

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'; }

start=$(date +%s%N)
summary=$("$CLI" "$CLIP" -o "$WORK/velmorandastine.png" --split 16 -y 2>&1 | tail -1)
end=$(date +%s%N)
cli_time=$(seconds "$start" "$end")

start=$(date +%s%N)
ffmpeg -nostdin -hide_banner -loglevel error -y -i "$CLIP" \
  -vf "select='not(mod(n,${K}))',scale=iw/4:ih/4:flags=area,tile=4x4" -frames:v 1 "$WORK/ffmpeg.png"
end=$(date +%s%N)
ffmpeg_time=$(seconds "$start" "$end")

echo "clip: $CLIP ($FRAMES frames, 1920x1080, ${RATE} fps, keyframe every $GOP)"
echo "velmorandastine: ${cli_time} s wall   ($summary)"
echo "ffmpeg tile:     ${ffmpeg_time} s wall   (decodes all $FRAMES frames)"
