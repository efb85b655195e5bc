#!/bin/sh
# The static checks' file lists without git, as from a source tarball: the work tree's files
# (tracked, and new ones not ignored) are copied into a folder that is no git work tree, beside
# files .gitignore names (a build folder's source, an editor's swap file, the rendered sheet),
# and run there with a PATH that has no git. scripts/project_files.sh must list exactly the
# copied files, scripts/cxx_sources.sh the same C++ files as git, and scripts/folder_cycles.py
# must pass.
#   check_source_tarball.sh <source folder>
# Skipped where the source folder is itself no git work tree (then there is nothing to compare).
set -eu
source=$1
fail() { echo "FAIL $*"; exit 1; }
if ! command -v git >/dev/null 2>&1 || ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "no git work tree to compare with (skipped)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir "$tree" "$scratch/bin"

git -C "$source" ls-files -z --cached --others --exclude-standard |
  (cd "$source" && tar -c --null -T - -f -) | tar -x -C "$tree"
(cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/copied"
mkdir -p "$tree/build/native" "$tree/out"
touch "$tree/build/native/generated.cpp" "$tree/out/kept.h" "$tree/cli/editing.cpp.swp" \
  "$tree/contact_sheet.png"

for tool in bash sh find sort cat dirname env; do
  ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
# The interpreter itself, not a launcher that would look for others on the PATH.
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$scratch/bin/python3"
in_tree() { (cd "$tree" && PATH=$scratch/bin "$@"); }
in_tree sh -c 'command -v git' >/dev/null 2>&1 && fail "git is still on the reduced PATH"

in_tree bash scripts/project_files.sh >"$scratch/listed" || fail "project_files.sh failed without git"
cmp -s "$scratch/copied" "$scratch/listed" ||
  fail "$(printf 'without git, project_files.sh lists other files than the tree holds:\n%s' \
    "$(diff "$scratch/copied" "$scratch/listed" | grep '^[<>]' | head -20)")"

count='source scripts/cxx_sources.sh && echo ${#velm_cxx_sources[@]}'
with_git=$(cd "$source" && bash -c "$count")
without_git=$(in_tree bash -c "$count")
[ "$with_git" = "$without_git" ] ||
  fail "cxx_sources.sh finds $without_git C++ files without git, $with_git with it"
in_tree python3 scripts/folder_cycles.py --prove || fail "folder_cycles.py failed without git"
echo "without git: $(wc -l <"$scratch/listed") files listed as the tree holds them, $without_git C++ files"
