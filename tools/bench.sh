#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (optimised, link-time
# optimised, no CPU-specific flags) and runs them.
#   bash tools/bench.sh [--rounds N] [--games N] [--sims N] [--quick]
#       the engine benchmarks
#   bash tools/bench.sh sharded [--sims N] [--rounds N] [--max-threads N] [--every]
#       the sharded hyena run on 1, 2, 4, ... threads and its speed-up
# VARNOK_BUILD_DIR picks the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --test
build="${VARNOK_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_WERROR=ON \
  -DVARNOK_BUILD_TESTS=ON -DVARNOK_BUILD_BENCH=ON >/dev/null
if [[ "${1:-}" == sharded ]]; then
  shift
  cmake --build "$build" --target varnok_bench_sharded
  exec "$build/bench/varnok_bench_sharded" "$@"
fi
cmake --build "$build" --target varnok_bench
exec "$build/bench/varnok_bench" "$@"
