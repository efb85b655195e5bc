#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the renderer need, if any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-tidy libclang-rt-14-dev
  libasan8 libubsan1 libtsan2 googletest libgtest-dev libgmock-dev libbenchmark-dev valgrind
  python3 python3-pefile
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-win32
  g++-mingw-w64-i686-posix wine wine64 wine32:i386
  pkg-config ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavfilter-dev libpng-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev fonts-dejavu-core fonts-noto-color-emoji fonts-droid-fallback
  help2man man-db dpkg-dev
  clang-format
  slurm-wlm munge
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "installing: ${missing[*]}"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
