#!/usr/bin/env bash
# Runs a command under its own virtual X server (xvfb-run -a). Two xvfb-run -a
# started at the same moment (a parallel ctest) can pick the same display;
# that start failure, and only that, is retried.
# usage: xvfb_run.sh COMMAND [ARG...]
set -uo pipefail
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
status=0
for attempt in 1 2 3 4 5; do
  status=0
  xvfb-run -a -s "-screen 0 1024x768x24" "$@" 2> "$errors" || status=$?
  grep -q 'Xvfb failed to start' "$errors" || break
  sleep "$attempt"
done
cat "$errors" >&2
exit "$status"
