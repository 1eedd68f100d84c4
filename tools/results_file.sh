#!/usr/bin/env bash
# Where a measuring tool writes its tables: one file per machine, date and kind
# under bench/results/, so that git keeps every earlier measurement and the
# newest file of a kind is the current one.
#
#   tools/results_file.sh path [KIND]     bench/results/MACHINE-DATE[-KIND].md
#   tools/results_file.sh header COMMAND  the file's opening lines: machine, date, command
#
# MACHINE is VARNOK_MACHINE when set, else the processor family and the
# processors this process may use (e.g. epyc-15vcpu); DATE is today in UTC.
# VARNOK_RESULTS_DIR moves the folder (a trial run that should not land in git).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
model="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)"
cpus="$(nproc)"

machine() {
  if [ -n "${VARNOK_MACHINE:-}" ]; then
    printf '%s' "$VARNOK_MACHINE"
    return
  fi
  local family
  case "${model,,}" in
    *epyc*) family=epyc ;;
    *ryzen*) family=ryzen ;;
    *xeon*) family=xeon ;;
    *core*) family=core ;;
    '') family="$(uname -m)" ;;
    *) family="$(tr -cs 'a-z0-9' '-' <<<"${model,,}" | cut -d- -f1-2 | sed 's/-$//')" ;;
  esac
  printf '%s-%svcpu' "$family" "$cpus"
}

case "${1:-}" in
  path)
    dir="${VARNOK_RESULTS_DIR:-$root/bench/results}"
    mkdir -p "$dir"
    printf '%s/%s-%s%s.md\n' "$dir" "$(machine)" "$(date -u +%F)" "${2:+-$2}"
    ;;
  header)
    shift
    read -r load _ </proc/loadavg
    echo "- machine: ${model:-unknown processor}, $cpus processors, $(uname -sr)"
    echo "- date: $(date -u '+%F %H:%M UTC'), load average $load at the start"
    echo "- command: \`$*\`"
    ;;
  *)
    echo "usage: tools/results_file.sh path [KIND] | header COMMAND" >&2
    exit 2
    ;;
esac
