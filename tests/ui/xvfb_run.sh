#!/usr/bin/env bash
# Runs a command under xvfb-run on a display of its own. xvfb-run -a takes the
# first display number without a lock file in /tmp, so two calls started at
# the same moment (a parallel ctest, or two clones testing on one machine)
# could take the same one, and the second call's client was refused for want
# of its cookie. The calls of one user therefore take turns, under one lock;
# only the few tests that need a real X display go through here.
# A start failure all the same (a display some other program holds without
# a lock file) is retried.
# usage: xvfb_run.sh COMMAND [ARG...]
set -uo pipefail
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
exec 9>>"/tmp/varnoksim-xvfb-run-$(id -u).lock"
flock 9
status=0
for attempt in 1 2 3 4 5; do
  status=0
  xvfb-run -a -s "-screen 0 1024x768x24" "$@" 2> "$errors" 9>&- || status=$?
  grep -q 'Xvfb failed to start' "$errors" || break
  sleep "$attempt"
done
cat "$errors" >&2
exit "$status"
