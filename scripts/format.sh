#!/usr/bin/env bash
# Formats every C++ file of the tree in place with clang-format and .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cxx_sources.sh
clang-format -i "${velm_cxx_sources[@]}"
echo "format: ${#velm_cxx_sources[@]} files"
