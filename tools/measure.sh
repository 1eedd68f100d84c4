#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the machine that the release tables make, with varnoksim-cli.
#
#   tools/measure.sh [FIRST_SEED]
#
# - payout (OUT/IN) of a fast normal run on an initialised machine, settings
#   1 to 6, ten seeds FIRST_SEED..FIRST_SEED+9 of GAMES games each (default
#   10,000,000, so 100,000,000 per setting), with the mean and a 95 % interval
#   (Student t, 9 degrees of freedom) over the ten seeds;
# - hyena payout of presets 0 to 7 at settings 1 and 6, 100,000 simulations
#   each, reset rate 0, and for each zone preset the 64 games just before it;
#   each is ten runs of a tenth of the simulations (seeds FIRST_SEED..+9) so
#   that they spread over the cores, and the payout is their total OUT over
#   their total IN;
# - how many of 100 default 1,000,000-game runs per setting print the full
#   report rather than the refusal line.
#
# Environment: VARNOK_CLI (default build/varnoksim-cli), TABLES (directory of
# the five tables, default data/), GAMES, SIMS (default 100000), JOBS (parallel
# runs, default nproc).
# Prints Markdown tables on stdout and writes them, with the machine, the
# date and the command, to bench/results/MACHINE-DATE-measure.md
# (tools/results_file.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
first_seed="${1:-1}"
case "$first_seed" in
  '' | *[!0-9]*) echo "usage: $0 [FIRST_SEED]" >&2; exit 2 ;;
esac
export cli="${VARNOK_CLI:-$root/build/varnoksim-cli}"
export tables="${TABLES:-$root/data}"
export state_template="$root/data/varnokcfg.txt"
games="${GAMES:-10000000}"
jobs="${JOBS:-$(nproc)}"
seeds=10
sims="${SIMS:-100000}"
chunks=10
[ -x "$cli" ] || { echo "$0: $cli not found (build first or set VARNOK_CLI)" >&2; exit 1; }

results_file="$(bash "$root/tools/results_file.sh" path measure)"
header="$(bash "$root/tools/results_file.sh" header "bash tools/measure.sh $first_seed")
- runs: GAMES=$games, SIMS=$sims, JOBS=$jobs, tables from $tables, $cli"
started=$SECONDS

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export results="$work/results"
mkdir -p "$results"

# One run in a fresh directory: KEY SETTING(1-6) SEED CLI-OPTIONS...
# Writes to $results/KEY the payout of a normal run (or "refused"), or the IN
# and OUT totals of a hyena run.
run_one() {
  local key="$1" setting="$2" seed="$3"
  shift 3
  local dir
  dir="$(mktemp -d "$results/../run.XXXXXX")"
  cp "$tables"/m1s1-3.txt "$tables"/m1s4-6.txt "$tables"/m2s1-3.txt \
     "$tables"/m2s4-6.txt "$tables"/m3s1-6.txt "$dir/"
  # The setting is slot 0 of the state file; the rest is the initialised machine.
  tr -d '\r' < "$state_template" |
    awk -v s="$((setting - 1))" 'NR == 1 { print s; next } { print }' |
    sed 's/$/\r/' > "$dir/varnokcfg.txt"
  local out
  # stderr (the seed, the intervals) only when the run fails: the tables
  # are the output.
  if ! out="$("$cli" --dir "$dir" --seed "$seed" "$@" --no-save 2>"$dir.err")"; then
    cat "$dir.err" >&2
    rm -rf "$dir" "$dir.err"
    echo "run $key failed: $cli --seed $seed $*" >&2
    echo error > "$results/$key"
    return 0
  fi
  rm -rf "$dir" "$dir.err"
  if grep -aq 'サンプル不足で結果を表示できません' <<<"$out"; then
    echo refused > "$results/$key"
  elif grep -aq '回シミュ結果' <<<"$out"; then
    local in outs
    in="$(grep -a '^IN: ' <<<"$out" | tail -n 1 | tr -dc '0-9')"
    outs="$(grep -a '^OUT: ' <<<"$out" | tail -n 1 | tr -dc '0-9')"
    echo "$in $outs" > "$results/$key"
  else
    grep -a 'OUT/IN: ' <<<"$out" | tail -n 1 | sed 's/.*OUT\/IN: //; s/%.*//' > "$results/$key"
  fi
}
export -f run_one

zones=(402:465 502:565 802:865 902:965 1202:1265 1302:1365)
{
  # The slow ones first: starting at 1538 without a release takes many tries.
  for c in $(seq 0 $((chunks - 1))); do
    for s in 6 1; do
      for p in 7 6 5 4 3 2 1 0; do
        echo "hyena-$s-$p-$c $s $((first_seed + c)) --hyena $p --sims $((sims / chunks)) --reset-rate 0 --fast"
      done
      for z in "${zones[@]}"; do
        start="${z%:*}"
        echo "before-$s-$start-$c $s $((first_seed + c)) --hyena 0 --start $((start - 64))" \
             "--end $((start - 1)) --sims $((sims / chunks)) --reset-rate 0 --fast"
      done
    done
  done
  for s in 1 2 3 4 5 6; do
    for ((i = 0; i < seeds; i++)); do
      echo "normal-$s-$i $s $((first_seed + i)) --normal $games --fast"
    done
    for ((i = 0; i < 100; i++)); do
      echo "full-$s-$i $s $((first_seed + 1000 + i)) --normal 1000000 --fast"
    done
  done
} | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _

if grep -qx error "$results"/*; then
  echo "$0: some runs failed" >&2
  exit 1
fi
value() { cat "$results/$1"; }
# Payout of the hyena runs KEY-0 .. KEY-9 together.
hyena() {
  for ((c = 0; c < chunks; c++)); do value "$1-$c"; done |
    awk '{ in_ += $1; out += $2 } END { printf "%.2f", out / in_ * 100 }'
}

tables() {
  echo "Payout of a fast normal run on an initialised machine, $seeds seeds" \
       "($first_seed to $((first_seed + seeds - 1))) of $games games per setting:"
  echo
  echo "| Setting | OUT/IN (mean) | 95 % interval | Full report at 1,000,000 games |"
  echo "|---|---|---|---|"
  for s in 1 2 3 4 5 6; do
    full=0
    for ((i = 0; i < 100; i++)); do
      [ "$(value "full-$s-$i")" = refused ] || full=$((full + 1))
    done
    for ((i = 0; i < seeds; i++)); do value "normal-$s-$i"; done |
      awk -v s="$s" -v full="$full" '
        # A run too short for the report has no payout: no mean of zeros.
        $1 == "refused" { refused++ }
        { x[NR] = $1; sum += $1 }
        END {
          if (refused) {
            printf "| 設定%d | %d of %d runs too short for the report | | %d of 100 seeds |\n", s, refused, NR, full
            exit
          }
          n = NR; mean = sum / n
          for (i = 1; i <= n; i++) ss += (x[i] - mean) ^ 2
          half = 2.262 * sqrt(ss / (n - 1)) / sqrt(n)   # t(0.975, 9)
          printf "| 設定%d | %.2f %% | %.2f – %.2f %% | %d of 100 seeds |\n", s, mean, mean - half, mean + half, full
        }'
  done

  echo
  echo "Hyena payout (OUT/IN), $sims simulations ($chunks runs, seeds $first_seed to" \
       "$((first_seed + chunks - 1))), reset rate 0 %:"
  echo
  echo "| Preset | Games | 設定1 | 設定6 |"
  echo "|---|---|---|---|"
  ranges=(0:193 402:465 502:565 802:865 902:965 1202:1265 1302:1365 1538:1921)
  for p in 0 1 2 3 4 5 6 7; do
    r="${ranges[$p]}"
    echo "| $p | ${r%:*}–${r#*:} | $(hyena "hyena-1-$p") % | $(hyena "hyena-6-$p") % |"
  done

  echo
  echo "Zones against the 64 games just before them (same simulations and seeds):"
  echo
  echo "| Zone | Just before | 設定1 inside | 設定1 before | 設定6 inside | 設定6 before |"
  echo "|---|---|---|---|---|---|"
  for p in 1 2 3 4 5 6; do
    z="${zones[$((p - 1))]}"
    start="${z%:*}"
    echo "| ${start}–${z#*:} | $((start - 64))–$((start - 1)) |" \
         "$(hyena "hyena-1-$p") % | $(hyena "before-1-$start") % |" \
         "$(hyena "hyena-6-$p") % | $(hyena "before-6-$start") % |"
  done
}

{
  echo "# tools/measure.sh $first_seed"
  echo
  echo "$header"
  echo "- took: $((SECONDS - started)) s"
  echo
  tables
} > "$work/tables.md"
cat "$work/tables.md"
mv "$work/tables.md" "$results_file"
echo "measure: written to ${results_file#"$root"/}" >&2
