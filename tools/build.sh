#!/usr/bin/env bash
# Configures and builds VarnokSIM in build/ (optimised, link-time optimised).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_WERROR=ON "$@"
cmake --build build
