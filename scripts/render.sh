#!/usr/bin/env bash
# The main job on a fresh machine: install what building and running the renderer needs (the
# render set of scripts/install_deps.sh), build the renderer and its plug-in library in the
# optimised preset without the tests (build/user/cli/velmorandastine), and render the contact
# sheet of the built-in clip to contact_sheet.png. Extra arguments go to the renderer (for
# instance: bash scripts/render.sh --split 9).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh render
cmake --preset user >/dev/null
cmake --build --preset user -j "$(nproc)" --target velmorandastine
./build/user/cli/velmorandastine -o contact_sheet.png --split 16 -y "$@"
