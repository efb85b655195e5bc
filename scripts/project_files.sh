#!/usr/bin/env bash
# The project's files whose paths match the given patterns, one a line, sorted: as in git's
# pathspecs, '*' matches across folders and ':!pattern' leaves out what it matches.
#   project_files.sh PATTERN...
# In a git work tree these are git's tracked files. Elsewhere (a source tarball, where there may
# be no git at all) every file under the project's root but .git, the build folders and what
# .gitignore names in its two simple forms: '/path' or '/folder/' from the root, and a bare
# name pattern such as '*.swp' anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."

root=$(pwd -P)
if command -v git >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  git ls-files -- "$@" | LC_ALL=C sort
  exit 0
fi

find_args=(. -path ./.git -prune)
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    '' | '#'*) ;;
    /*/) find_args+=(-o -path ".${line%/}" -prune) ;;
    /*) find_args+=(-o -path ".$line" -prune) ;;
    */*) echo "project_files.sh: .gitignore pattern not understood without git: $line" >&2; exit 1 ;;
    *) find_args+=(-o -name "$line" -prune) ;;
  esac
done < <([ -f .gitignore ] && cat .gitignore)
find_args+=(-o -type f -print)

included=()
excluded=()
for pattern in "$@"; do
  case "$pattern" in
    ':!'*) excluded+=("${pattern#:!}") ;;
    *) included+=("$pattern") ;;
  esac
done
[ ${#included[@]} -ne 0 ] || included=('*')

while IFS= read -r path; do
  path=${path#./}
  keep=0
  for pattern in "${included[@]}"; do
    # shellcheck disable=SC2053  # the pattern is meant as a pattern
    [[ $path == $pattern ]] && { keep=1; break; }
  done
  for pattern in "${excluded[@]}"; do
    [[ $path == $pattern ]] && { keep=0; break; }
  done
  [ "$keep" = 0 ] || printf '%s\n' "$path"
done < <(find "${find_args[@]}") | LC_ALL=C sort
