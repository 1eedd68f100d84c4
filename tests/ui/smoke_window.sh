#!/usr/bin/env bash
# The real window program under a virtual X server, in a scratch directory:
# a second copy ends silently, one short normal run is played through the
# start button, and the close writes the state and log files. AUTORUN is the
# same program's startup driven by the test: it presses the start button once
# the window shows, then closes the window.
# usage: smoke_window.sh VARNOKSIM AUTORUN FIXTURE_DIR
set -euo pipefail
bin="$(realpath "$1")"
autorun="$(realpath "$2")"
fixtures="$(realpath "$3")"

# One virtual X server for the whole check.
if [ "${SMOKE_WINDOW_INNER:-}" != 1 ]; then
  SMOKE_WINDOW_INNER=1 exec bash "$(dirname "$0")/xvfb_run.sh" bash "$0" "$bin" "$autorun" "$fixtures"
fi
work="$(mktemp -d)"
first=""
cleanup() {
  if [ -n "$first" ]; then kill "$first" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "smoke_window: $*" >&2; exit 1; }

cp "$fixtures"/m1s1-3.txt "$fixtures"/m1s4-6.txt "$fixtures"/m2s1-3.txt \
   "$fixtures"/m2s4-6.txt "$fixtures"/m3s1-6.txt "$work"/
# An initialised record whose normal run is 20000 logging games.
{
  for _ in $(seq 0 99); do printf '0\r\n'; done
  for v in 0 193 402 465 502 565 802 865 902 965 1202 1265 1302 1365 1538 1921 100 0 20000; do
    printf '%s\r\n' "$v"
  done
  for _ in $(seq 119 127); do printf '0\r\n'; done
} > "$work/varnokcfg.txt"
# The single-copy lock lives in the runtime directory: use a private one.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
unset QT_QPA_PLATFORM
cd "$work"
before="$(sha256sum varnokcfg.txt)"

# A copy left running holds the lock ...
"$bin" > first.out 2>&1 &
first=$!
for _ in $(seq 1 200); do
  [ -s run/varnoksim.lock ] && break
  sleep 0.1
done
[ -s run/varnoksim.lock ] || { cat first.out >&2; fail "the first copy did not start"; }
# ... so a second one ends at once, silently, touching nothing.
timeout 60 "$autorun" > second.out 2>&1 || fail "second copy: status $?"
[ "$(sha256sum varnokcfg.txt)" = "$before" ] || fail "the second copy changed the state file"
[ ! -e varnoklog.txt ] || fail "the second copy wrote a log"
kill "$(head -n 1 run/varnoksim.lock)"
wait "$first" 2>/dev/null || true
first=""
[ "$(sha256sum varnokcfg.txt)" = "$before" ] || fail "a killed window saved"

# Start, press the start button, close.
timeout 120 "$autorun" > run.out 2>&1 || { cat run.out >&2; fail "run: status $?"; }

[ "$(wc -l < varnokcfg.txt)" -eq 128 ] || fail "state file has $(wc -l < varnokcfg.txt) lines"
[ "$(grep -c $'\r$' varnokcfg.txt)" -eq 128 ] || fail "state file lines do not end in CR LF"
games="$(sed -n 7p varnokcfg.txt | tr -d '\r')"
[ "$games" = 20000 ] || fail "GAME is $games after the run"
[ -s varnoklog.txt ] || fail "no log file"
grep -q '\*\*BIG\*\*' varnoklog.txt || fail "the log holds no BIG line"
[ "$(tail -c 2 varnoklog.txt | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "the log does not end in CR LF"
echo "smoke_window: ok"
