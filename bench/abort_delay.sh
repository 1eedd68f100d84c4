#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long 中止 takes to ask in logging runs of the real tables, where the
# log box takes megabytes a tick: the window (tests/ui/window_drive, built
# with the window) is pressed five times from 3 s into a normal and a hyena
# run, offscreen and under a virtual X server when there is one. The tests
# check the mechanism (the event loop is served between pieces of the log);
# this measures its delay, in seconds, into
# bench/results/<cpu>-<cpus>-<date>-abort.md.
#   bash bench/abort_delay.sh
# VARNOK_BUILD_DIR picks the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VARNOK_BUILD_DIR:-build}"
cmake --build "$build" --target window_drive >/dev/null
drive="$(realpath "$build/tests/ui/window_drive")"
slug="$(python3 - <<'PY'
import os, re
model = next((l.split(':', 1)[1] for l in open('/proc/cpuinfo') if l.startswith('model name')), 'cpu')
model = re.sub(r'\((r|tm)\)|\b(cpu|processor)\b', ' ', model, flags=re.I)
print(re.sub(r'[^a-z0-9]+', '-', model.lower()).strip('-') + f'-{os.cpu_count()}cpus')
PY
)"
results="bench/results/$slug-$(date -u +%F)-abort.md"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp data/*.txt "$work"/

# An initialised record whose run is KIND (0 normal, 1 hyena): 700,000,000
# logging games or 100,000,000 logging simulations of 0G to 1921G.
state() {
  {
    for _ in $(seq 0 99); do printf '0\r\n'; done
    for v in 0 1921 402 465 502 565 802 865 902 965 1202 1265 1302 1365 1538 1921 100000000 0 700000000 0 "$1"; do
      printf '%s\r\n' "$v"
    done
    for _ in $(seq 121 127); do printf '0\r\n'; done
  } > "$work/varnokcfg.txt"
}

measure() {
  for kind in 0 1; do
    state "$kind"
    printf '%-8s %-6s ' "$1" "$([[ $kind == 0 ]] && echo normal || echo hyena)"
    "${@:2}" "$drive" "$work" --seed 5 --abort-delay 2>/dev/null | sed -n 's/^abort asked after //p'
  done
}

{
  echo "# The delay of 中止 in logging runs: $slug, $(date -u '+%F %H:%M UTC')"
  echo
  echo '`bash bench/abort_delay.sh` (five presses per run, seconds from the click to the question)'
  echo
  echo '```text'
  measure offscreen env QT_QPA_PLATFORM=offscreen
  if command -v Xvfb >/dev/null; then measure xvfb bash tests/ui/xvfb_run.sh env QT_QPA_PLATFORM=xcb; fi
  echo '```'
} | tee "$results"
