#!/bin/sh
# `cmake --install` of the renderer into a scratch prefix: exactly the program, its plug-in
# library, its manual page and its copyright file; the program then renders with the build tree
# hidden from it.
#   check_install.sh <build folder> <version>
set -eu
build=$1
version=$2
here=$(dirname "$0")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
listing=$(cd "$scratch/prefix" && find . -type f | sort)
expected="./bin/velmorandastine
./lib/velmorandastine/velmorandastine64.so
./share/doc/velmorandastine/copyright
./share/man/man1/velmorandastine.1.gz"
[ "$listing" = "$expected" ] || { printf 'FAIL installed:\n%s\nexpected:\n%s\n' "$listing" "$expected"; exit 1; }

LC_ALL=C MANPAGER=cat MANWIDTH=200 man -l "$scratch/prefix/share/man/man1/velmorandastine.1.gz" >"$scratch/man.txt" 2>&1
for expected_text in "velmorandastine - render the contact sheet" "--split N" "--version"; do
  grep -qF -- "$expected_text" "$scratch/man.txt" || { echo "FAIL the manual page lacks: $expected_text"; exit 1; }
done

sh "$here/private_mounts.sh" "$scratch" --hide "$(realpath "$build")" -- \
  sh "$here/run_installed.sh" "$scratch/prefix" "$version" "$scratch"
