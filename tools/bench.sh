#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the benchmarks (optimised, link-time
# optimised, no CPU-specific flags) and runs them.
#   bash tools/bench.sh [--rounds N] [--games N] [--sims N] [--quick]
#       the engine benchmarks and their targets, then the window's fast run
#       against the tool's and the sharded run of 2,000,000 hyena simulations;
#       all of it, in Markdown, is also written to
#       bench/results/<cpu>-<cpus>-<date>.md (one file per machine and day,
#       a later run of the day replacing it; none for --quick)
#   bash tools/bench.sh sharded [--sims N] [--rounds N] [--max-threads N] [--every]
#       the sharded hyena run on 1, 2, 4, ... threads and its speed-up
# VARNOK_BUILD_DIR picks the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
build="${VARNOK_BUILD_DIR:-build}"
# LTO is named so that a build directory configured earlier without it (the
# quick development build) is put back: the figures are the official build's.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_WERROR=ON -DVARNOK_LTO=ON >/dev/null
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

quick=0
for a in "$@"; do [[ "$a" == --quick ]] && quick=1; done
# The machine's name for the results file: its CPU model and CPU count.
slug="$(python3 - <<'PY'
import os, re
model = next((l.split(':', 1)[1] for l in open('/proc/cpuinfo') if l.startswith('model name')), 'cpu')
model = re.sub(r'\((r|tm)\)|\b(cpu|processor)\b', ' ', model, flags=re.I)
print(re.sub(r'[^a-z0-9]+', '-', model.lower()).strip('-') + f'-{os.cpu_count()}cpus')
PY
)"
results="bench/results/$slug-$(date -u +%F).md"

all_cases() {
echo "# Benchmarks: $slug, $(date -u '+%F %H:%M UTC')"
echo
echo "\`bash tools/bench.sh $*\`"
echo
"$build/bench/varnok_bench" "$@"
echo
echo '## The window against the tool, and the sharded run'
echo
echo '```text'
games=100000000
rounds=7
[[ $quick == 1 ]] && games=1000000 && rounds=1

# The window's fast normal run against the tool's: the same games and seed
# in the same directory, best of the rounds (wall time of the run as each
# reports it; the window offscreen). The two take turns at going first, so
# that a neighbour's load that comes and goes weighs on both alike. Each
# round also times both on a short run, which tells the window's fixed cost
# (repaints, the report's layout) from its cost per game. Both run on one
# CPU: left to the scheduler, either is moved between vCPUs that a shared
# host loads unevenly, and single runs spread by a tenth.
drive="$build/tests/ui/window_drive"
short=$((games / 100))
pin=()
if cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))' 2>/dev/null) && taskset -c "$cpu" true 2>/dev/null
then
  pin=(taskset -c "$cpu")
fi
if [[ -x "$drive" ]]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp data/*.txt "$work"/
  window_run() {
    QT_QPA_PLATFORM=offscreen "${pin[@]}" "$drive" "$work" --games "$1" --fast --seed 5 2>/dev/null |
      sed -n 's/^run \([0-9.]*\) s.*/\1/p'
  }
  tool_run() {
    "${pin[@]}" "$build/varnoksim-cli" --dir "$work" --seed 5 --normal "$1" --fast --no-save --json "$work/run.json" \
      >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["elapsed_seconds"])' "$work/run.json"
  }
  windows=() tools=() short_windows=() short_tools=()
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      windows+=("$(window_run "$games")") tools+=("$(tool_run "$games")")
      short_windows+=("$(window_run "$short")") short_tools+=("$(tool_run "$short")")
    else
      tools+=("$(tool_run "$games")") windows+=("$(window_run "$games")")
      short_tools+=("$(tool_run "$short")") short_windows+=("$(window_run "$short")")
    fi
  done
  best() { python3 -c 'import sys; print(min(float(x) for x in sys.argv[1:] if x))' "$@"; }
  python3 - "$(best "${windows[@]}")" "$(best "${tools[@]}")" "$games" \
    "$(best "${short_windows[@]}")" "$(best "${short_tools[@]}")" "$short" "${pin[*]:-}" <<'PY'
import sys
w, t, g, sw, st, sg = (float(a) for a in sys.argv[1:7])
pinned = sys.argv[7]
r = w / t
label = "window fast normal run × tool fast normal run (" + format(int(g), ",") + " games, wall)"
print(f"  {label:<58} {r:6.3f}  (≤ 1.05) {'met' if r <= 1.05 else 'NOT MET'}")
print(f"  (window {w:.3f} s, tool {t:.3f} s; {int(sg):,} games: window {sw:.4f} s, tool {st:.4f} s)")
if g > sg and t > st:
    per_game = (w - sw) / (t - st)
    print(f"  (the window's cost per game {per_game:.3f} × the tool's, its fixed cost {1000 * (sw - st):.1f} ms)")
print(f"  ({'both on one CPU: ' + pinned if pinned else 'not pinned: taskset failed'})")
PY
  echo "  (rounds, window: $(printf '%.3f ' "${windows[@]}"); tool: $(printf '%.3f ' "${tools[@]}"))"
else
  echo "  window fast normal run × tool: no window build here (VARNOK_BUILD_UI off)"
fi

# The sharded hyena run keeps its scaling, on as many simulations as its
# target names: a shorter run mostly times the threads' start.
sims=2000000
[[ $quick == 1 ]] && sims=20000
"$build/bench/varnok_bench_sharded" --sims "$sims" --rounds 1
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo '```'
}

if [[ $quick == 1 ]]; then
  all_cases "$@"
else
  mkdir -p bench/results
  all_cases "$@" | tee "$results.part"
  mv "$results.part" "$results"
  echo "written: $results"
fi
