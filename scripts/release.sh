#!/usr/bin/env bash
# The release packages, into build/packages/: Velmorandastine-<version>-windows.zip (both .aex
# files, INSTALL.txt, the changelog) and velmorandastine_<version>_amd64.deb (the renderer, its
# plug-in library and its manual page).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh release
for preset in win64 win32 native; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
cpack --preset windows
cpack --preset deb
ls -l build/packages/*.zip build/packages/*.deb
