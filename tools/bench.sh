#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (optimised, link-time
# optimised, no CPU-specific flags) and runs them.
#   bash tools/bench.sh [--rounds N] [--games N] [--sims N] [--quick]
#       the engine benchmarks and their targets, then the window's fast run
#       against the tool's and a short sharded run
#   bash tools/bench.sh sharded [--sims N] [--rounds N] [--max-threads N] [--every]
#       the sharded hyena run on 1, 2, 4, ... threads and its speed-up
# VARNOK_BUILD_DIR picks the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
build="${VARNOK_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_WERROR=ON >/dev/null
if [[ "${1:-}" == sharded ]]; then
  shift
  cmake --build "$build" --target varnok_bench_sharded
  exec "$build/bench/varnok_bench_sharded" "$@"
fi
targets=(varnok_bench varnok_bench_sharded varnoksim-cli)
# grep reads the whole list: with -q it would stop ninja early, and pipefail
# would take its broken pipe for no window build.
if ninja -C "$build" -t targets all 2>/dev/null | grep '^window_drive:' >/dev/null; then targets+=(window_drive); fi
cmake --build "$build" --target "${targets[@]}"
"$build/bench/varnok_bench" "$@"

quick=0
for a in "$@"; do [[ "$a" == --quick ]] && quick=1; done
games=100000000
rounds=7
[[ $quick == 1 ]] && games=1000000 && rounds=1

# The window's fast normal run against the tool's: the same games and seed
# in the same directory, best of the rounds (wall time of the run as each
# reports it; the window offscreen). The two take turns at going first, so
# that a neighbour's load that comes and goes weighs on both alike.
drive="$build/tests/ui/window_drive"
if [[ -x "$drive" ]]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp data/*.txt "$work"/
  window_run() {
    QT_QPA_PLATFORM=offscreen "$drive" "$work" --games "$games" --fast --seed 5 2>/dev/null |
      sed -n 's/^run \([0-9.]*\) s.*/\1/p'
  }
  tool_run() {
    "$build/varnoksim-cli" --dir "$work" --seed 5 --normal "$games" --fast --no-save --json "$work/run.json" \
      >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["elapsed_seconds"])' "$work/run.json"
  }
  windows=() tools=()
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      windows+=("$(window_run)") tools+=("$(tool_run)")
    else
      tools+=("$(tool_run)") windows+=("$(window_run)")
    fi
  done
  best_window=$(python3 -c 'import sys; print(min(float(x) for x in sys.argv[1:] if x))' "${windows[@]}")
  best_tool=$(python3 -c 'import sys; print(min(float(x) for x in sys.argv[1:] if x))' "${tools[@]}")
  python3 - "$best_window" "$best_tool" "$games" <<'PY'
import sys
w, t, g = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
r = w / t
print(f"  {'window fast normal run × tool fast normal run (' + format(g, ',') + ' games, wall)':<58} {r:6.2f}  (≤ 1.05) {'met' if r <= 1.05 else 'NOT MET'}")
print(f"  (window {w:.3f} s, tool {t:.3f} s)")
PY
else
  echo "  window fast normal run × tool: no window build here (VARNOK_BUILD_UI off)"
fi

# The sharded hyena run keeps its scaling (the full table: bash tools/bench.sh sharded).
sims=200000
[[ $quick == 1 ]] && sims=20000
"$build/bench/varnok_bench_sharded" --sims "$sims" --rounds 1
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
