#!/bin/sh
# The installed renderer on its own: its version, the plug-in library it finds under its own
# prefix, and a sheet of the built-in clip.
#   run_installed.sh <prefix> <version> <scratch folder>
set -eu
prefix=$1
version=$2
scratch=$3
program=$prefix/bin/velmorandastine
plugin=$(realpath "$prefix/lib/velmorandastine/velmorandastine64.so")

report=$("$program" --version) || { echo "FAIL --version exited $?: $report"; exit 1; }
echo "$report"
first=$(echo "$report" | sed -n 1p)
effect=$(echo "$report" | sed -n 2p)
[ "$first" = "velmorandastine $version" ] || { echo "FAIL the program's version: $first"; exit 1; }
[ "$effect" = "effect $version (release, build 1), $plugin" ] ||
  { echo "FAIL the effect's line should name $version and $plugin: $effect"; exit 1; }

"$program" -o "$scratch/sheet.png" --split 4 --downsample 4 --quiet
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$scratch/sheet.png")
[ "$size" = "320,180" ] || { echo "FAIL the sheet of the built-in clip at 1/4 is $size, not 320,180"; exit 1; }
echo "rendered $scratch/sheet.png ($size)"
