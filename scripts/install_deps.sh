#!/usr/bin/env bash
# Installs the Debian packages of the named sets, if any is missing:
#   render   building and running the renderer (scripts/render.sh): compiler, CMake, Ninja,
#            pkg-config, the headers of the libraries it links (FFmpeg, libpng, zlib, FreeType,
#            fontconfig, HarfBuzz, FriBidi; they pull in the run-time libraries) and the font the
#            labels and the header are drawn in. Installed without Recommends.
#   test     everything scripts/test.sh builds and runs: the render set, clang and its sanitizer
#            and fuzzer runtimes, GoogleTest, valgrind, the mingw-w64 cross compilers and wine,
#            ffmpeg (the tests' clips), the fallback fonts of the text tests (emoji, CJK), Python
#            with pefile, dpkg-dev and file (the Debian package), man-db (the manual page's
#            tests), git, clang-tidy and clang-format (the static checks), Slurm and munge (the
#            batch-array test), and the benchmark library (scripts/bench.sh).
#   release  the release packages (scripts/release.sh): the render set, the win32-thread mingw-w64
#            compilers of the two .aex files and Python's pefile (their build sets and checks
#            their resources' code page), GoogleTest and Python (the native preset, whose full
#            build the Debian package is made from, builds the tests too), dpkg-dev and file.
# With no set, all three (what the scripts installed before there were sets).
#   install_deps.sh [render|test|release]...
#   install_deps.sh --list SET...    prints the sets' packages, one a line, and installs nothing
set -euo pipefail

# What building and running the renderer needs; tests/packaging/check_render_packages.sh checks
# the build's headers, libraries and tools against this list. One line per library family.
render_packages=(
  cmake ninja-build g++ pkg-config
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavfilter-dev
  libpng-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev
  libharfbuzz-dev libfribidi-dev
  fonts-dejavu-core
)

# Beside the render set, which every set includes.
test_packages=(
  clang clang-tidy clang-format libclang-rt-14-dev
  libasan8 libubsan1 libtsan2 googletest libgtest-dev libgmock-dev libbenchmark-dev valgrind
  python3 python3-pefile
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-win32
  g++-mingw-w64-i686-posix wine wine64 wine32:i386
  ffmpeg fonts-noto-color-emoji fonts-droid-fallback
  man-db dpkg-dev file
  git
  slurm-wlm munge
)

release_packages=(
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32
  python3-pefile
  googletest libgtest-dev libgmock-dev python3
  dpkg-dev file
)

list_only=0
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi
[ $# -gt 0 ] || set -- render test release

wanted=()
# The render set's packages are installed without their Recommends, whichever set asks for them.
lean=("${render_packages[@]}")
for set_name in "$@"; do
  case "$set_name" in
    render) ;;
    test) wanted+=("${test_packages[@]}") ;;
    release) wanted+=("${release_packages[@]}") ;;
    *)
      echo "install_deps.sh: no set named $set_name (render, test or release)" >&2
      exit 2
      ;;
  esac
done

if [ "$list_only" = 1 ]; then
  printf '%s\n' "${lean[@]}" "${wanted[@]}" | awk 'NF && !seen[$0]++'
  exit 0
fi

# The packages of the list not installed yet, into the array named by the second argument.
missing_of() {
  local -n list=$1 result=$2
  result=()
  local p
  for p in "${list[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || result+=("$p")
  done
}
missing_lean=()
missing_wanted=()
missing_of lean missing_lean
missing_of wanted missing_wanted
[ ${#missing_lean[@]} -eq 0 ] && [ ${#missing_wanted[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "installing: $(printf "%s " "${missing_lean[@]}" "${missing_wanted[@]}")"
if printf '%s\n' "${missing_wanted[@]}" | grep -q ':i386$'; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
apt_install=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q)
if [ ${#missing_lean[@]} -ne 0 ]; then
  "${apt_install[@]}" --no-install-recommends "${missing_lean[@]}"
fi
if [ ${#missing_wanted[@]} -ne 0 ]; then
  "${apt_install[@]}" "${missing_wanted[@]}"
fi
