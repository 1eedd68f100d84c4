#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (the readers, the option checks, and
# a fuzzed record loaded and played in every kind under UBSan) in build-fuzz and runs each one for
# a bounded time, starting from the seed corpus in tests/fuzz/corpus.
#
#   bash tools/fuzz.sh [SECONDS_PER_TARGET] [JOBS]
#
# Fails on any crash, leak, sanitizer report or property failure; the input
# that caused it is left in build-fuzz/findings/. With JOBS > 1 each target
# runs that many fuzzing processes side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${2:-1}"
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVARNOK_FUZZ=ON -DVARNOK_LTO=OFF \
  -DVARNOK_BUILD_UI=OFF -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_state fuzz_tables fuzz_options fuzz_play

rm -rf "$build/findings"
mkdir -p "$build/findings"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

run() {
  local target="$1" seeds="$2" dict="$3"
  local work="$build/corpus/$target"
  local log="$build/$target.log"
  mkdir -p "$work"
  rm -f "$build"/fuzz-*.log
  local extra=()
  if [ "$jobs" -gt 1 ]; then extra=(-jobs="$jobs" -workers="$jobs"); fi
  echo "fuzz: $target for ${seconds}s"
  # The first directory collects what the run finds; the seeds stay as they are.
  if ! (cd "$build" && "./tests/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="../tests/fuzz/$dict" -artifact_prefix=findings/ \
        "${extra[@]}" "corpus/$target" "../tests/fuzz/corpus/$seeds") >"$log" 2>&1; then
    tail -n 60 "$log" || true
    grep -l -E 'ERROR|property failed|Timeout|leak' "$build"/fuzz-*.log 2>/dev/null | xargs -r tail -n 60 || true
    echo "fuzz: $target FAILED (see $log and $build/findings/)"
    return 1
  fi
  if [ "$jobs" -gt 1 ]; then
    # Each worker writes its own log; add their counts up.
    local total=0
    for f in "$build"/fuzz-*.log; do
      n=$(grep -h 'stat::number_of_executed_units' "$f" | awk '{print $2}' | tail -n 1)
      total=$((total + ${n:-0}))
    done
    echo "fuzz: $target ok, $total executions in $jobs processes"
    rm -f "$build"/fuzz-*.log
  else
    local n rate
    n=$(grep 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    rate=$(grep 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
    echo "fuzz: $target ok, $n executions, $rate per second"
  fi
}

passed=0
failed=0
for target in "fuzz_state state data.dict" "fuzz_tables tables data.dict" "fuzz_options options options.dict" \
              "fuzz_play play data.dict"; do
  # shellcheck disable=SC2086
  if run $target; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
