#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds VarnokSIM in build/ (optimised, link-time optimised).
# The tests and benchmarks are built when their packages are installed
# (bash tools/setup.sh --test); extra arguments go to CMake's configure.
set -euo pipefail
cd "$(dirname "$0")/.."
extras=OFF
if bash tools/setup.sh --test --check >/dev/null; then
  extras=ON
else
  echo "build: tests and benchmarks left out (bash tools/setup.sh --test installs their packages)"
fi
# LTO is named so that a build/ configured earlier without it is put back.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_WERROR=ON \
  -DVARNOK_BUILD_TESTS="$extras" -DVARNOK_BUILD_BENCH="$extras" -DVARNOK_LTO=ON "$@"
cmake --build build
