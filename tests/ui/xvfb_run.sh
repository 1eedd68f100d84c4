#!/usr/bin/env bash
# Runs a command under its own virtual X server (Xvfb). The server picks a
# free display itself and writes its number once it accepts connections
# (-displayfd), so callers started at the same moment (a parallel ctest) never
# share a display: xvfb-run -a guesses a number from the lock files in /tmp,
# and under load two of its calls could end up with one server, where the
# client of the other was refused for want of its cookie.
# usage: xvfb_run.sh COMMAND [ARG...]
set -uo pipefail
dir="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# The server takes every cookie in its file whatever display an entry names;
# the client's file gets the entry for the display the server chose.
cookie="$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')"
touch "$dir/server.auth" "$dir/client.auth"
XAUTHORITY="$dir/server.auth" xauth -q add :0 . "$cookie" || exit 1
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$dir/server.auth" \
  3> "$dir/display" > "$dir/server.log" 2>&1 &
server=$!
number=""
read -r -t 60 number < "$dir/display"
if [ -z "$number" ]; then
  echo "xvfb_run: the X server did not start" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
export DISPLAY=":$number" XAUTHORITY="$dir/client.auth"
xauth -q add "$DISPLAY" . "$cookie" || exit 1
status=0
"$@" || status=$?
exit "$status"
