#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (the run and test groups of tools/setup.sh),
# builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --test
bash tools/build.sh
# The readers and option checks under libFuzzer, 30 s per target.
bash tools/fuzz.sh 30
ctest --test-dir build --output-on-failure -j "$(nproc)"
