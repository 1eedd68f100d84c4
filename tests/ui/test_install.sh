#!/bin/sh
# cmake --install of a built tree: every file in its place, a menu entry that
# names the launcher, and a launcher that seeds the user's working directory
# once and starts the window there. The window is replaced by a stub that
# records where it was started.
set -eu
build="$1"
cmake="${2:-cmake}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$tmp/stage" "$cmake" --install "$build" --prefix /opt/vsim >/dev/null
for f in bin/varnoksim bin/varnoksim-cli bin/varnoksim-start \
         share/varnoksim/varnokcfg.txt share/varnoksim/m1s1-3.txt share/varnoksim/m1s4-6.txt \
         share/varnoksim/m2s1-3.txt share/varnoksim/m2s4-6.txt share/varnoksim/m3s1-6.txt \
         share/varnoksim/readme.txt share/applications/varnoksim.desktop \
         share/icons/hicolor/scalable/apps/varnoksim.svg; do
  [ -f "$tmp/stage/opt/vsim/$f" ] || fail "missing $f"
done
[ -x "$tmp/stage/opt/vsim/bin/varnoksim-start" ] || fail "launcher not executable"
desktop="$tmp/stage/opt/vsim/share/applications/varnoksim.desktop"
grep -qx 'Exec="/opt/vsim/bin/varnoksim-start"' "$desktop" || fail "Exec line: $(grep Exec "$desktop")"
grep -qx 'Icon=varnoksim' "$desktop" || fail "Icon line"
grep -q '/opt/vsim/share/varnoksim' "$tmp/stage/opt/vsim/bin/varnoksim-start" || fail "launcher data path"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi

prefix="$tmp/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
cat > "$prefix/bin/varnoksim" <<'STUB'
#!/bin/sh
pwd > "$STUB_LOG"
STUB
export HOME="$tmp/home" STUB_LOG="$tmp/started"
unset VARNOKSIM_HOME
work="$HOME/.local/share/VarnokSIM"

"$prefix/bin/varnoksim-start"
[ "$(cat "$STUB_LOG")" = "$work" ] || fail "started in $(cat "$STUB_LOG")"
for f in varnokcfg.txt m1s1-3.txt m1s4-6.txt m2s1-3.txt m2s4-6.txt m3s1-6.txt readme.txt; do
  cmp -s "$work/$f" "$prefix/share/varnoksim/$f" || fail "not seeded: $f"
done

# A second start keeps what the user's directory holds and fills in only what is missing.
echo changed > "$work/varnokcfg.txt"
rm "$work/m3s1-6.txt"
"$prefix/bin/varnoksim-start"
[ "$(cat "$work/varnokcfg.txt")" = changed ] || fail "state file overwritten"
cmp -s "$work/m3s1-6.txt" "$prefix/share/varnoksim/m3s1-6.txt" || fail "missing table not re-seeded"

# VARNOKSIM_HOME moves the working directory, as for tools/run.sh.
VARNOKSIM_HOME="$tmp/other" "$prefix/bin/varnoksim-start"
[ "$(cat "$STUB_LOG")" = "$tmp/other" ] || fail "VARNOKSIM_HOME ignored"
echo "install and launcher: ok"
