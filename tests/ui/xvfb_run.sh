#!/usr/bin/env bash
# Runs a command on an X display of its own. xvfb-run -a takes the first
# display number without a lock file in /tmp, so two calls started at the
# same moment (a parallel ctest, or two clones testing on one machine) could
# take the same one. Here the X server itself picks a free display and says
# which (-displayfd), so no two calls ever share one and none waits for
# another; only the few tests that need a real X display go through here.
# -noreset: a test that starts programs one after another would otherwise
# meet the server resetting after the last one left, and fail to connect.
# usage: xvfb_run.sh COMMAND [ARG...]
set -uo pipefail
dir="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$dir/display" 2> "$dir/server.err" &
server=$!
display=""
read -r -t 30 display < "$dir/display" || true
if [ -z "$display" ]; then
  echo "xvfb_run.sh: Xvfb failed to start" >&2
  cat "$dir/server.err" >&2
  exit 1
fi
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
