#!/usr/bin/env bash
# The main job on a fresh machine: install what is missing, build the renderer and the plug-in,
# and render the contact sheet of the built-in clip to contact_sheet.png. Extra arguments go to
# the renderer (for instance: bash scripts/render.sh --split 9).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target velmorandastine
./build/native/cli/velmorandastine -o contact_sheet.png --split 16 -y "$@"
