#!/usr/bin/env bash
# Runs two builds of the command-line renderer over the same clips and the same command lines and
# reports, case by case, whether they behave alike: exit status, standard output, standard error
# and every file each run leaves in its folder, byte for byte. For a change that must not alter
# what the renderer does (a restructuring, a clean-up): keep a build from before, build after, and
#
#   bash tests/compare_renderers.sh OLD_BINARY NEW_BINARY [WORKDIR]
#
# One line per case, "same: NAME" or "DIFFERS: NAME (what)" with a short diff of differing text,
# then "N passed, M failed"; the exit status is 1 if any case differs, 2 on a wrong command line.
# WORKDIR (default: a new temporary folder, removed at the end) keeps the clips and, per side,
# each case's folder (WORKDIR/old/NAME, WORKDIR/new/NAME) and its NAME.rc, NAME.stdout,
# NAME.stderr; a WORKDIR given is kept, for a look at what differed.
#
# Both sides must run on the same machine with the same processors: the default --jobs and the
# memory budget follow the core count (PNG bytes do not, but builds from before PNG bands were
# cut by the image's size made them follow it). Both binaries inherit this script's CPU set; pin
# the whole run to keep it steady, e.g. taskset -c 11,12 bash tests/compare_renderers.sh OLD NEW.
#
# COMPARE_EXPECT_STDERR_CHANGE: case names (spaces or commas between them) whose standard error
# is meant to change; their stderr difference is shown but not counted as a failure.
# COMPARE_TIMEOUT: seconds one run may take before it is stopped (default 120).
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 OLD_BINARY NEW_BINARY [WORKDIR]" >&2
  exit 2
fi
for bin in "$1" "$2"; do
  if [ ! -f "$bin" ] || [ ! -x "$bin" ]; then
    echo "$0: $bin is not an executable" >&2
    exit 2
  fi
done
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd -P)" "$(basename "$1")"); }
old_bin=$(absolute "$1")
new_bin=$(absolute "$2")
for tool in ffmpeg ffprobe cmp diff timeout taskset; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool" >&2; exit 2; }
done

if [ $# -eq 3 ]; then
  mkdir -p "$3"
  work=$(cd "$3" && pwd -P)
  rm -rf "$work/clips" "$work/old" "$work/new"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
timeout_seconds=${COMPARE_TIMEOUT:-120}
first_cpu=$(taskset -cp $$ | sed -E 's/.*: *([0-9]+).*/\1/')
expect_stderr_change=" $(printf '%s' "${COMPARE_EXPECT_STDERR_CHANGE:-}" | tr ',' ' ') "

# ---- The clips, made once and shared by both sides ------------------------------------------
clips=$work/clips
mkdir -p "$clips/batch/sub"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
x264=(-c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -g 25 -bf 2 -threads 2)
pattern() { echo "testsrc2=size=320x240:rate=$1:duration=$2"; }
(
  cd "$clips"
  # 4 s, 25 fps, 100 frames, a keyframe each second with B-frames between.
  ff -f lavfi -i "$(pattern 25 4)" "${x264[@]}" plain.mp4
  ff -f lavfi -i "$(pattern 25 4)" -f lavfi -i sine=frequency=440:duration=4 "${x264[@]}" \
    -c:a aac -b:a 64k -shortest audio.mp4
  ff -f lavfi -i "$(pattern 30000/1001 2)" "${x264[@]}" ntsc.mp4
  # A variable frame rate: the first second at 25 fps, then 12.5 fps.
  ff -f lavfi -i "$(pattern 25 3)" -vf "setpts='if(lt(N,25),N,N*2-25)/25/TB'" \
    -fps_mode passthrough "${x264[@]}" vfr.mkv
  # A display matrix turning the picture a quarter turn (FFmpeg 5.1 writes it from the tag).
  ff -i plain.mp4 -c copy -metadata:s:v:0 rotate=90 rotated.mp4
  ff -f lavfi -i "$(pattern 25 2)" -c:v ffv1 -pix_fmt yuv420p10le deep.mkv
  ff -f lavfi -i "$(pattern 25 0.48)" img%03d.png
  # Eight bytes overwritten at 70% of the file land in a picture of the third second's
  # keyframe group: the decoder flags it as damaged.
  cp plain.mp4 damaged.mp4
  printf '\377\000\377\000\377\000\377\000' |
    dd of=damaged.mp4 bs=1 seek=$(($(stat -c %s plain.mp4) * 70 / 100)) conv=notrunc status=none
  cp plain.mp4 batch/plain.mp4
  cp ntsc.mp4 batch/ntsc.mp4
  cp deep.mkv batch/deep.mkv
  cp vfr.mkv batch/sub/vfr.mkv
)
if [ -z "$(ffmpeg -nostdin -v error -i "$clips/damaged.mp4" -f null - 2>&1)" ]; then
  echo "note: FFmpeg decodes damaged.mp4 without complaint; the damaged-* cases test little"
fi

# ---- The cases ------------------------------------------------------------------------------
# One a line: NAME, then the arguments as shell words ($C is the clips folder as seen from a
# case's folder). Words before the arguments, either or both: stdin=FILE feeds FILE to standard
# input (else it is /dev/null); one-core runs both sides on the first processor of this script's
# own set. The damaged clip needs that: with two or more cores, whether a damaged frame is seen
# at all, and with --skip-damaged what stands in for it, change from run to run of one build, so
# only a one-core run compares.
# Each run starts in its own empty folder holding only out/ (for output patterns) and
# existing.png (a small PNG, for overwriting and replacing-the-input cases). Runs without
# --quiet print their summary, whose elapsed time is masked below; with standard error not a
# terminal the progress bar draws nothing.
cases=$(cat <<'EOF'
builtin-default
builtin-quiet            -q -y -o sheet.png
builtin-verbose          -v -y --split 9 -o sheet.png
builtin-split-100        -q -y --split 100 -o sheet.png
builtin-downsample-4     -y --downsample 4 -o sheet.png
builtin-downsample-16    -q -y --downsample 16 --split 4 -o sheet.png
builtin-current          -q -y --mode current --time 2 --per -7 --split 9 -o sheet.png
split-1                  $C/plain.mp4 -q -y --split 1 -o s.png
split-4                  $C/plain.mp4 -q -y --split 4 -o s.png
split-9                  $C/plain.mp4 -y --split 9 -o s.png
split-100                $C/plain.mp4 -q -y --split 100 -o s.png
default-output-name      $C/plain.mp4 -q
current-per              $C/plain.mp4 -q -y --mode current --time 1 --per 5 --split 9 -o s.png
current-per-back         $C/plain.mp4 -q -y --mode current --time 36f --per -6 --split 16 -o s.png
current-past-end         $C/plain.mp4 -y --mode current --time 3.8 --per 2 --split 9 -o s.png
current-per-0            $C/plain.mp4 -q -y --mode current --time 0:01.5 --per 0 --split 4 -o s.png
start-end-percent        $C/plain.mp4 -y --start 33.3 --end 66.7 --split 9 -o s.png
start-after-end          $C/plain.mp4 -y --start 80 --end 20 --split 9 -o s.png
start-only               $C/plain.mp4 -q -y --start 50 -o s.png
time-seconds             $C/plain.mp4 -y --mode current --time 1.5 --split 4 -o s.png
time-frames              $C/plain.mp4 -y --mode current --time 36f --split 4 -o s.png
time-clock               $C/plain.mp4 -y --mode current --time 0:01.5 --split 4 -o s.png
depth-16-png             $C/plain.mp4 -q -y --depth 16 -o s.png
depth-32-png             $C/plain.mp4 -q -y --depth 32 -o s.png
depth-32-exr             $C/plain.mp4 -q -y --depth 32 -o s.exr
depth-8-exr              $C/plain.mp4 -q -y -o s.exr
exr-none                 $C/plain.mp4 -q -y --depth 32 --exr-compression none --split 4 -o s.exr
exr-rle                  $C/plain.mp4 -q -y --depth 16 --exr-compression rle --split 4 -o s.exr
exr-zip1                 $C/plain.mp4 -q -y --depth 32 --exr-compression zip1 --split 4 -o s.exr
jpg                      $C/plain.mp4 -y -o s.jpg
jpg-quality              $C/plain.mp4 -q -y --quality 40 --depth 16 -o s.jpg
webp                     $C/plain.mp4 -y -o s.webp
webp-quality             $C/plain.mp4 -q -y --quality 100 --background '#33669980' -o s.webp
png-level-0              $C/plain.mp4 -q -y --png-level 0 --split 4 -o s.png
png-level-9              $C/plain.mp4 -q -y --png-level 9 --split 4 -o s.png
labels-bare              $C/plain.mp4 -y --split 4 --labels -o s.png
labels-time              $C/plain.mp4 -y --split 4 --labels time -o s.png
labels-frames            $C/plain.mp4 -y --split 4 --labels frames -o s.png
labels-too-small         $C/plain.mp4 -y --labels time -o s.png
header                   $C/plain.mp4 -y --header -o s.png
header-labels-bg         $C/audio.mp4 -y --header --labels time --split 4 --background '#336699' -o s.png
background-name          $C/plain.mp4 -q -y --background white --mode current --time 3 -o s.png
background-alpha         $C/plain.mp4 -q -y --background '#FF000080' --depth 16 --split 4 -o s.png
video-mkv                $C/plain.mp4 -y --split 4 --range 0-1 -o v.mkv
video-mkv-current        $C/plain.mp4 -q -y --mode current --per 3 --split 4 --labels frames --range 10f-20f -o v.mkv
video-mp4                $C/plain.mp4 -y --split 4 --range 0:01-0:01.4 -o v.mp4
video-mov                $C/plain.mp4 -q -y --split 4 --header --range 0-0.4 -o v.mov
video-default-name       $C/plain.mp4 -q --split 4 --range 0f-5f
downsample-2             $C/plain.mp4 -y --downsample 2 -o s.png
downsample-3-depth-32    $C/plain.mp4 -q -y --downsample 3 --depth 32 -o s.exr
audio                    $C/audio.mp4 -y --split 9 -o s.png
ntsc                     $C/ntsc.mp4 -y --header --labels time --split 4 -o s.png
ntsc-frames              $C/ntsc.mp4 -q -y --mode current --time 30f --per 7 --labels frames --split 4 -o s.png
vfr                      $C/vfr.mkv -y --labels time --split 4 -o s.png
vfr-16                   $C/vfr.mkv -q -y --split 16 -o s.png
vfr-current              $C/vfr.mkv -q -y --mode current --time 2.1 --per 1 --split 9 -o s.png
rotated                  $C/rotated.mp4 -y --header --split 4 -o s.png
rotated-downsample       $C/rotated.mp4 -q -y --downsample 2 --labels time --split 4 -o s.jpg
deep-8                   $C/deep.mkv -q -y --split 4 -o s.png
deep-16                  $C/deep.mkv -y --depth 16 --split 4 -o s.png
deep-32                  $C/deep.mkv -q -y --depth 32 --split 4 -o s.exr
sequence                 $C/img%03d.png -y -o s.png
sequence-fps             $C/img%03d.png -y --fps 12 --labels frames --split 4 -o s.png
stdin-pipe               stdin=$C/plain.mp4 - -y --split 4 -o s.png
stdout-png               $C/plain.mp4 -q --split 4 -o -
stdout-exr               $C/plain.mp4 -q --depth 32 --split 4 -o -
damaged-stops            one-core $C/damaged.mp4 -y -o s.png
damaged-stops-quiet      one-core $C/damaged.mp4 -q -y --split 100 -o s.png
damaged-skip             one-core $C/damaged.mp4 -y --skip-damaged -o s.png
damaged-skip-verbose     one-core $C/damaged.mp4 -y -v --skip-damaged --split 100 -o s.png
verbose                  $C/plain.mp4 -y --verbose --split 9 -o s.png
verbose-small-memory     $C/plain.mp4 -y -v --memory 64M --split 16 -o s.png
batch-pattern            $C/plain.mp4 $C/ntsc.mp4 $C/deep.mkv -q -y --split 4 -o 'out/{stem}.png'
batch-pattern-name       $C/plain.mp4 $C/vfr.mkv -y --jobs 1 --split 4 -o 'out/{name}.jpg'
batch-one-fails          one-core $C/plain.mp4 $C/nosuch.mp4 $C/damaged.mp4 $C/ntsc.mp4 -y --jobs 1 --split 4 -o 'out/{stem}.png'
batch-one-fails-quiet    $C/nosuch.mp4 $C/plain.mp4 -q -y --jobs 1 --split 4 -o 'out/{stem}.webp'
batch-folder             $C/batch -y --jobs 1 --split 4 -o 'out/{stem}.png'
batch-recursive          $C/batch -q -y -r --jobs 2 --split 4 -o 'out/{stem}.png'
batch-default-output     $C/plain.mp4 $C/ntsc.mp4 -q --split 4
batch-same-name          $C/plain.mp4 $C/batch/plain.mp4 -y -o 'out/{stem}.png'
overwrite-refused        $C/plain.mp4 --split 4 -o existing.png
overwrite-y              $C/plain.mp4 -y --split 4 -o existing.png
output-is-input          existing.png -y -o existing.png
missing-file             $C/nosuch.mp4 -y -o s.png
single-image             existing.png -y --split 4 -o s.png
empty-folder             out -y -o s.png
batch-one-output         $C/plain.mp4 $C/ntsc.mp4 -y -o s.png
bad-split                $C/plain.mp4 --split 0 -o s.png
bad-split-text           $C/plain.mp4 --split many -o s.png
bad-depth                $C/plain.mp4 --depth 12 -o s.png
bad-mode                 $C/plain.mp4 --mode fast -o s.png
bad-start                $C/plain.mp4 --start 120 -o s.png
bad-per                  $C/plain.mp4 --mode current --per 1001 -o s.png
bad-time                 $C/plain.mp4 --mode current --time 99 -o s.png
bad-time-text            $C/plain.mp4 --time 1:xx -o s.png
bad-range                $C/plain.mp4 --range 2-1 -o v.mkv
range-to-still           $C/plain.mp4 --range 0-1 -o v.png
bad-extension            $C/plain.mp4 -o s.bmp
bad-background           $C/plain.mp4 --background nocolor -o s.png
bad-downsample           $C/plain.mp4 --downsample 17 -o s.png
bad-quality              $C/plain.mp4 --quality 0 -o s.jpg
bad-memory               $C/plain.mp4 --memory lots -o s.png
bad-plugin               $C/plain.mp4 --plugin nosuch.so -o s.png
missing-value            $C/plain.mp4 -o s.png --split
unknown-option           $C/plain.mp4 --bogus -o s.png
help                     --help
help-short               -h
version                  --version
EOF
)

# ---- Running one side -----------------------------------------------------------------------
# Runs BINARY for case NAME with ARGS in WORKDIR/SIDE/NAME, keeping its exit status and output.
run_side() {
  local side=$1 bin=$2 name=$3
  shift 3
  local dir=$work/$side/$name stdin=/dev/null pin=()
  mkdir -p "$dir/out" "$work/$side/tmp"
  cp "$clips/img001.png" "$dir/existing.png"
  while [ $# -gt 0 ]; do
    case $1 in
      stdin=*) stdin=${1#stdin=} ;;
      one-core) pin=(taskset -c "$first_cpu") ;;
      *) break ;;
    esac
    shift
  done
  local rc=0
  (cd "$dir" && TMPDIR=$work/$side/tmp timeout -k 5 "$timeout_seconds" ${pin[@]+"${pin[@]}"} \
    "$bin" "$@" <"$stdin" >"$work/$side/$name.stdout" 2>"$work/$side/$name.stderr") || rc=$?
  echo "$rc" >"$work/$side/$name.rc"
}

# ---- Comparing ------------------------------------------------------------------------------
sed_literal() { printf '%s' "$1" | sed 's/[][\.*^$|]/\\&/g'; }
# Writes FILE with what legitimately differs between the sides masked: the binary's own path,
# its folder and the build folder above it (the --version line names the plug-in found there),
# the side's own work folder, the elapsed time in a "wrote ..." summary, and the addresses of
# the headless host's notes (addresses that change from run to run).
normalised() {
  local side=$1 bin=$2 file=$3
  local bindir build
  bindir=$(dirname "$bin")
  build=$(dirname "$bindir")
  LC_ALL=C sed -E \
    -e "s|$(sed_literal "$bin")|<BINARY>|g" \
    -e "s|$(sed_literal "$bindir")/|<BINARY-DIR>/|g" \
    -e "s|$(sed_literal "$build")/|<BUILD-DIR>/|g" \
    -e "s|$(sed_literal "$work/$side")/|<SIDE>/|g" \
    -e '/wrote /s/\) in [0-9]+\.[0-9]+ s(;|$)/) in <T> s\1/' \
    -e 's/ 0x[0-9a-f]{6,}/ 0x<ADDRESS>/g' \
    "$file"
}

# A video in Matroska carries random segment and track UIDs (and CRCs over them), so two runs
# of one build differ there; such a file is compared by its packets, their timestamps and the
# streams' description, and by size.
same_video() {
  local a=$1 b=$2
  [ "$(stat -c %s "$a")" = "$(stat -c %s "$b")" ] || return 1
  local what
  for what in packets probe; do
    local one two
    one=$(video_digest "$what" "$a") || return 1
    two=$(video_digest "$what" "$b") || return 1
    [ "$one" = "$two" ] || return 1
  done
}
video_digest() {
  if [ "$1" = packets ]; then
    ffmpeg -nostdin -v error -i "$2" -map 0 -c copy -f framemd5 -
  else
    ffprobe -v error -show_streams -show_format "$2" | grep -v '^filename='
  fi
}

short_diff() {
  diff -u --label old --label new "$1" "$2" | sed -n '3,14s/^/    /p' || true
}

passed=0
failed=0
report=$work/report
while IFS= read -r line; do
  [ -n "$line" ] || continue
  name=${line%% *}
  rest=${line#"$name"}
  # shellcheck disable=SC2034  # $C is read by the case's words, expanded by the eval
  C=../../clips
  args=()
  eval "args=($rest)"
  run_side old "$old_bin" "$name" "${args[@]}"
  run_side new "$new_bin" "$name" "${args[@]}"

  o=$work/old/$name
  n=$work/new/$name
  problems=()
  details=$report.details
  : >"$details"
  note=
  expected=no
  [[ $expect_stderr_change == *" $name "* ]] && expected=yes
  for stream in stdout stderr; do
    if ! cmp -s "$o.$stream" "$n.$stream"; then
      normalised old "$old_bin" "$o.$stream" >"$report.old"
      normalised new "$new_bin" "$n.$stream" >"$report.new"
    fi
    if cmp -s "$o.$stream" "$n.$stream" || cmp -s "$report.old" "$report.new"; then
      if [ "$stream" = stderr ] && [ $expected = yes ]; then
        note=" (stderr listed as changing, but unchanged)"
      fi
      continue
    fi
    if [ "$stream" = stderr ] && [ $expected = yes ]; then
      note=" (stderr changed, as expected)"
    else
      problems+=("$stream")
    fi
    if grep -Iq . "$report.old" "$report.new" 2>/dev/null; then
      { echo "  $stream:"; short_diff "$report.old" "$report.new"; } >>"$details"
    fi
  done
  # With standard error a file the progress bar must stay silent: no carriage returns or
  # terminal escapes in what either side wrote there.
  for side in old new; do
    if LC_ALL=C grep -q $'[\r\033]' "$work/$side/$name.stderr"; then
      problems+=("$side stderr holds terminal control characters")
    fi
  done
  (cd "$o" && find . -type f | sort) >"$report.old-files"
  (cd "$n" && find . -type f | sort) >"$report.new-files"
  while IFS= read -r f; do problems+=("only old wrote ${f#./}"); done \
    < <(comm -23 "$report.old-files" "$report.new-files")
  while IFS= read -r f; do problems+=("only new wrote ${f#./}"); done \
    < <(comm -13 "$report.old-files" "$report.new-files")
  while IFS= read -r f; do
    cmp -s "$o/$f" "$n/$f" && continue
    case $f in
      *.mkv) same_video "$o/$f" "$n/$f" && continue ;;
    esac
    problems+=("file ${f#./}")
  done < <(comm -12 "$report.old-files" "$report.new-files")

  if [ ${#problems[@]} -eq 0 ]; then
    echo "same: $name$note"
    passed=$((passed + 1))
  else
    joined=$(printf '%s, ' "${problems[@]}")
    echo "DIFFERS: $name (${joined%, })"
    failed=$((failed + 1))
  fi
  cat "$details"
done <<<"$cases"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
