#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The two longest runs the options allow, checked for exact totals and for
# memory that stays flat from start to end:
#   - a 700,000,000-game fast normal run,
#   - a 100,000,000-simulation fast hyena run of preset 1 (402G～465G).
#
#   bash tools/longruns.sh [normal|hyena|both] [BUILD_DIR]
#
# Runs in a temporary working directory seeded from data/, so nothing of the
# user's is touched. The tool's memory is sampled every second; the run fails
# when its peak (VmHWM) or its private data (VmData) at the end is more than
# 1 MiB above the first sample after start-up, or when any total is off.
# Its figures (time, memory, totals) go to bench/results/MACHINE-DATE-longruns.md
# (tools/results_file.sh) as well.
set -euo pipefail
cd "$(dirname "$0")/.."
which="${1:-both}"
build="${2:-build}"
case "$which" in
  normal | hyena | both) ;;
  *) echo "usage: bash tools/longruns.sh [normal|hyena|both] [BUILD_DIR]" >&2; exit 2 ;;
esac
cli="$build/varnoksim-cli"
if [ ! -x "$cli" ]; then
  bash tools/setup.sh
  bash tools/build.sh
fi

header="$(bash tools/results_file.sh header "bash tools/longruns.sh $which")"
rows=()
totals=()

work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-longrun-XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
failed=0

slot() { sed -n "$(($2 + 1))p" "$1" | tr -d '\r'; }

check() {  # check DESCRIPTION ACTUAL EXPECTED
  if [ "$2" == "$3" ]; then
    echo "  ok   $1: $2"
  else
    echo "  FAIL $1: $2, expected $3"
    failed=1
  fi
}

# run NAME ARGS...: runs the tool on a fresh directory, samples its memory.
run() {
  local name="$1"
  shift
  local dir="$work/$name"
  mkdir -p "$dir"
  cp data/varnokcfg.txt data/m1s1-3.txt data/m1s4-6.txt data/m2s1-3.txt data/m2s4-6.txt data/m3s1-6.txt "$dir/"
  echo "$name: $cli --dir $dir $*"
  local start=$SECONDS
  "$cli" --dir "$dir" "$@" >"$dir/out.txt" 2>"$dir/err.txt" &
  local pid=$!
  : >"$dir/mem.txt"
  while kill -0 "$pid" 2>/dev/null; do
    # VmRSS as it is, VmHWM (its peak so far) and VmData (the heap and other
    # private memory, which pages evicted under memory pressure do not lower).
    awk '/^VmRSS:/ {r = $2} /^VmHWM:/ {h = $2} /^VmData:/ {d = $2} END {if (r != "") print r, h, d}' \
        "/proc/$pid/status" 2>/dev/null >>"$dir/mem.txt" || true
    sleep 1
  done
  local rc=0
  wait "$pid" || rc=$?
  check "$name exit status" "$rc" 0
  # The first sample can fall before the tables are read; the second is the
  # working size. A run whose memory grows with its length fails here.
  local n first last
  n=$(grep -c . "$dir/mem.txt" || true)
  first=$(sed -n '2p' "$dir/mem.txt")
  last=$(grep . "$dir/mem.txt" | tail -n 1)
  echo "  memory (KiB, VmRSS VmHWM VmData): after start-up ${first:-?}, at the end ${last:-?};" \
       "$n samples over $((SECONDS - start)) s"
  rows+=("| $name | $* | $((SECONDS - start)) | ${first:-?} | ${last:-?} | $n |")
  if [ -n "${first:-}" ] && [ -n "${last:-}" ]; then
    read -r _ hwm0 data0 <<<"$first"
    read -r _ hwm1 data1 <<<"$last"
    if [ $((hwm1 - hwm0)) -gt 1024 ] || [ $((data1 - data0)) -gt 1024 ]; then
      echo "  FAIL $name: memory grew during the run (peak +$((hwm1 - hwm0)) KiB, data +$((data1 - data0)) KiB)"
      failed=1
    fi
  fi
}

if [ "$which" = normal ] || [ "$which" = both ]; then
  run normal --seed 1 --normal 700000000 --fast
  f="$work/normal/varnokcfg.txt"
  check "cfgGames" "$(slot "$f" 6)" 700000000
  check "cfgCoinDiff = cfgCoinsOut - cfgCoinsIn" "$(slot "$f" 5)" "$(($(slot "$f" 4) - $(slot "$f" 3)))"
  # One release point at the first game, then one per bonus chain; every
  # chain has at least one bonus and at most one drawn mode move.
  hist=0
  for s in $(seq 29 80); do hist=$((hist + $(slot "$f" "$s"))); done
  moves=0
  for s in $(seq 20 28); do moves=$((moves + $(slot "$f" "$s"))); done
  bonuses=$(($(slot "$f" 9) + $(slot "$f" 10)))
  check "mode moves <= chains <= bonuses" \
        "$([ "$moves" -le $((hist - 1)) ] && [ $((hist - 1)) -le "$bonuses" ] && echo yes || echo "no ($moves, $((hist - 1)), $bonuses)")" yes
  check "report header" "$(grep -c '通常モード 700000000G シミュ結果' "$work/normal/out.txt")" 1
  totals+=("| normal | $(slot "$f" 6) | $(slot "$f" 3) | $(slot "$f" 4) | $(slot "$f" 5) |")
fi

if [ "$which" = hyena ] || [ "$which" = both ]; then
  run hyena --seed 1 --hyena 1 --start 402 --end 465 --sims 100000000 --reset-rate 0 --fast
  o="$work/hyena/out.txt"
  value() { grep "^$1: " "$o" | tail -n 1 | sed "s/^$1: //" | tr -d '\r'; }
  check "result header" "$(grep -c '402G～465G リセット率0% 100000000回シミュ結果' "$o")" 1
  games=$(value GAME)
  check "GAME >= 100000000 x 63" "$([ "${games:-0}" -ge 6300000000 ] && echo yes || echo "no (${games:-none})")" yes
  check "差枚 = OUT - IN" "$(value 差枚)" "$(($(value OUT) - $(value IN)))"
  totals+=("| hyena | $games | $(value IN) | $(value OUT) | $(value 差枚) |")
fi

results="$(bash tools/results_file.sh path longruns)"
{
  echo "# tools/longruns.sh $which"
  echo
  echo "$header"
  echo "- build: $build; checks: $([ "$failed" -eq 0 ] && echo 'all passed' || echo FAILED)"
  echo
  echo "| run | arguments | seconds | VmRSS VmHWM VmData after start-up (KiB) | at the end (KiB) | samples |"
  echo "|---|---|---:|---|---|---:|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "| run | GAME | IN | OUT | 差枚 |"
  echo "|---|---:|---:|---:|---:|"
  printf '%s\n' "${totals[@]}"
} > "$results"
echo "longruns: figures written to $results"

if [ "$failed" -ne 0 ]; then
  echo "longruns: FAILED"
  exit 1
fi
echo "longruns: all checks passed"
