#!/usr/bin/env bash
# Installs what is missing, builds the engine benchmarks (optimised,
# link-time optimised, no CPU-specific flags) and runs them. Arguments go to
# the benchmark (--rounds N, --games N, --sims N, --quick). VARNOK_BUILD_DIR
# picks the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
build="${VARNOK_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_WERROR=ON >/dev/null
cmake --build "$build" --target varnok_bench
exec "$build/bench/varnok_bench" "$@"
