#!/usr/bin/env bash
# clang-tidy over the plug-in's own code: no exception may escape the entry point, and the
# plug-in keeps no mutable global data. Needs the native build's compile_commands.json.
set -euo pipefail
cd "$(dirname "$0")/.."
checks='-*,bugprone-exception-escape,cppcoreguidelines-avoid-non-const-global-variables'

# First prove the checks can fail at all, on a planted case.
planted=$(mktemp --suffix=.cpp)
trap 'rm -f "$planted"' EXIT
printf 'int g;\nvoid f() { throw 1; }\nextern "C" int E() noexcept { f(); return g; }\n' > "$planted"
if clang-tidy --quiet --checks="$checks" --warnings-as-errors='*' "$planted" -- -std=c++17 \
    >/dev/null 2>&1; then
  echo "static checks: clang-tidy did not flag the planted global and escaping exception" >&2
  exit 1
fi

mapfile -t sources < <(bash scripts/project_files.sh 'entry/*.cpp' 'host/*.cpp' 'lifecycle/*.cpp' 'params/*.cpp' \
  'render/*.cpp')
clang-tidy --quiet -p build/native --checks="$checks" --warnings-as-errors='*' "${sources[@]}"
echo "static checks: ${#sources[@]} plug-in sources clean"

# The generated layout checks must match the facts tables they were made from, where those are
# at hand (beside the repository).
facts=../shared/host-abi
if [ -f "$facts/host-abi.json" ] && [ -f "$facts/host-abi-win32-old.json" ]; then
  fresh=$(mktemp --suffix=.h)
  python3 scripts/gen_layout_checks.py "$facts/host-abi.json" "$facts/host-abi-win32-old.json" \
    "$fresh" >/dev/null
  if ! cmp -s "$fresh" tests/layout/host_layout_facts.h; then
    rm -f "$fresh"
    echo "static checks: tests/layout/host_layout_facts.h is not what scripts/gen_layout_checks.py makes of $facts; regenerate it" >&2
    exit 1
  fi
  rm -f "$fresh"
  echo "static checks: the layout checks match the host's facts tables"
else
  echo "static checks: no host facts tables beside the repository; layout checks kept as committed"
fi

# No two folders include each other, directly or through others.
python3 scripts/folder_cycles.py --prove

# Formatting, when VELM_CHECK_FORMAT=1 (as the test command runs it): every C++ file as
# clang-format leaves it (scripts/format.sh formats them).
if [ "${VELM_CHECK_FORMAT:-0}" = 1 ]; then
  if printf 'int  f( ){return 1;}\n' | clang-format --dry-run -Werror --assume-filename=planted.cpp \
      >/dev/null 2>&1; then
    echo "static checks: clang-format did not flag the planted unformatted line" >&2
    exit 1
  fi
  source scripts/cxx_sources.sh
  unformatted=()
  for file in "${velm_cxx_sources[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
  done
  if [ ${#unformatted[@]} -ne 0 ]; then
    echo "static checks: ${#unformatted[@]} files are not formatted (scripts/format.sh formats them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
  fi
  echo "static checks: ${#velm_cxx_sources[@]} C and C++ files formatted"
fi
