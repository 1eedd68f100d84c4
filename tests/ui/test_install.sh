#!/bin/sh
# cmake --install of a built tree: every file in its place and every program
# the README and docs/ pages name, a sweep of the installed tool that draws its chart with the
# installed chart program, the window started by the installed launcher under
# a virtual X server, a menu entry that names the launcher, and a launcher that
# seeds the user's working directory once and starts the window there (there
# the window is replaced by a stub that records where it was started), in the
# directory given to it or the default one.
# usage: test_install.sh BUILD_DIR [CMAKE] [SOURCE_DIR]
set -eu
build="$1"
cmake="${2:-cmake}"
source="${3:-$(dirname "$0")/../..}"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$tmp/stage" "$cmake" --install "$build" --prefix /opt/vsim >/dev/null
for f in bin/varnoksim bin/varnoksim-cli bin/varnoksim-chart bin/varnoksim-start \
         share/varnoksim/varnokcfg.txt share/varnoksim/m1s1-3.txt share/varnoksim/m1s4-6.txt \
         share/varnoksim/m2s1-3.txt share/varnoksim/m2s4-6.txt share/varnoksim/m3s1-6.txt \
         share/varnoksim/readme.txt share/doc/varnoksim/copyright \
         share/icons/hicolor/scalable/apps/varnoksim.svg; do
  [ -f "$tmp/stage/opt/vsim/$f" ] || fail "missing $f"
done
[ -x "$tmp/stage/opt/vsim/bin/varnoksim-start" ] || fail "launcher not executable"
# One menu entry and one metainfo file, named by the same id, which the
# window gives as its app id.
set -- "$tmp"/stage/opt/vsim/share/applications/*.desktop
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one menu entry: $*"
desktop="$1"
id="$(basename "$desktop" .desktop)"
metainfo="$tmp/stage/opt/vsim/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo for $id"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launches no $id.desktop"
grep -qx 'Exec="/opt/vsim/bin/varnoksim-start"' "$desktop" || fail "Exec line: $(grep Exec "$desktop")"
grep -qx 'Icon=varnoksim' "$desktop" || fail "Icon line"
grep -q '/opt/vsim/share/varnoksim' "$tmp/stage/opt/vsim/bin/varnoksim-start" || fail "launcher data path"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
if command -v appstreamcli >/dev/null; then appstreamcli validate --no-net "$metainfo" >&2 || fail "metainfo not valid"; fi

# The two packages' components: the cluster program alone (when it is built)
# in mpi, all the rest in main, nothing in neither.
for component in main mpi; do
  DESTDIR="$tmp/$component" "$cmake" --install "$build" --prefix /opt/vsim --component "$component" >/dev/null
done
files() { [ -d "$1" ] && (cd "$1" && find . -type f | sort); }
mpi="$(files "$tmp/mpi/opt/vsim")"
if [ -x "$tmp/stage/opt/vsim/bin/varnoksim-mpi" ]; then
  [ "$mpi" = "$(printf '%s\n' ./bin/varnoksim-mpi ./share/bash-completion/completions/varnoksim-mpi \
      ./share/doc/varnoksim-mpi/copyright ./share/man/ja/man1/varnoksim-mpi.1 ./share/man/man1/varnoksim-mpi.1)" ] \
    || fail "component mpi: $mpi"
else
  [ -z "$mpi" ] || fail "component mpi without the cluster program: $mpi"
fi
[ "$(printf '%s\n%s\n' "$(files "$tmp/main/opt/vsim")" "$mpi" | sed '/^$/d' | sort)" = "$(files "$tmp/stage/opt/vsim")" ] \
  || fail "the components do not add up to the whole install"

# Every program the README and the docs/ pages name is installed and runnable.
pages="$source/README.md $(ls "$source"/docs/*.md)"
for page in $pages; do
  for p in $(grep -o '`varnoksim[a-z-]*`' "$page" | tr -d '`' | sort -u); do
    [ -x "$tmp/stage/opt/vsim/bin/$p" ] || fail "${page#"$source"/} names $p, which is not installed in bin/"
  done
done
for p in varnoksim varnoksim-cli varnoksim-chart varnoksim-start; do
  grep -q "\`$p\`" $pages || fail "no page names $p"
done

prefix="$tmp/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run"

# Every installed program answers --help and --version on stdout, without a
# display and without touching its working directory.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
mkdir "$tmp/quiet"
for p in "$prefix"/bin/*; do
  name="$(basename "$p")"
  for flag in --help --version; do
    out="$(cd "$tmp/quiet" && env -u DISPLAY -u WAYLAND_DISPLAY "$p" "$flag" 2>&1)" || fail "$name $flag: exit $?"
    [ -n "$out" ] || fail "$name $flag printed nothing"
  done
  [ "$(cd "$tmp/quiet" && "$p" --version)" = "$name $version" ] || fail "$name --version: $("$p" --version)"
done
[ -z "$(ls -A "$tmp/quiet")" ] || fail "--help or --version wrote $(ls -A "$tmp/quiet")"

# The installed tool's sweep finds the installed chart program beside it.
mkdir "$tmp/sweep"
cp "$prefix"/share/varnoksim/varnokcfg.txt "$prefix"/share/varnoksim/m*.txt "$tmp/sweep/"
status=0
"$prefix/bin/varnoksim-cli" sweep --dir "$tmp/sweep" --settings 1,6 --starts 0,200 --window 50 \
  --sims 40 --threads 2 --seed 7 --out "$tmp/sweep/grid" > "$tmp/sweep.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/sweep.out" >&2; fail "installed sweep: exit $status"; }
for f in grid.csv grid.json grid.png grid.svg; do
  [ -s "$tmp/sweep/$f" ] || fail "installed sweep wrote no $f"
done
[ "$(head -c 8 "$tmp/sweep/grid.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "grid.png is not a PNG"
grep -q '<svg' "$tmp/sweep/grid.svg" || fail "grid.svg is not an SVG"

# The window, started by the installed launcher as the menu entry does, seeds
# the working directory, plays one run and saves on close. The program in
# bin/ is the window's startup driven by the tests (autorun_window: the start
# button, then the close), so that no hook of that kind ships.
export HOME="$tmp/realhome"
unset VARNOKSIM_HOME
realwork="$HOME/.local/share/VarnokSIM"
cp "$build/tests/ui/autorun_window" "$prefix/bin/varnoksim"
status=0
timeout 300 bash "$here/xvfb_run.sh" "$prefix/bin/varnoksim-start" > "$tmp/window.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/window.out" >&2; fail "installed window: exit $status"; }
grep -qx "app id: $id" "$tmp/window.out" || { cat "$tmp/window.out" >&2; fail "the window's app id is not $id"; }
[ -s "$realwork/varnoklog.txt" ] || { cat "$tmp/window.out" >&2; fail "the installed window saved no log"; }
cmp -s "$realwork/varnokcfg.txt" "$prefix/share/varnoksim/varnokcfg.txt" && fail "the installed window's run left the state file as seeded"

# A new file, not the old one rewritten: the window that ran from it may
# still be held by the kernel for a moment after it exits (Text file busy).
rm -f "$prefix/bin/varnoksim"
cat > "$prefix/bin/varnoksim" <<'STUB'
#!/bin/sh
pwd > "$STUB_LOG"
STUB
chmod +x "$prefix/bin/varnoksim"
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

# VARNOKSIM_HOME moves the working directory, as for tools/run.sh; a
# directory given moves it before either, relative to where it is given.
VARNOKSIM_HOME="$tmp/other" "$prefix/bin/varnoksim-start"
[ "$(cat "$STUB_LOG")" = "$tmp/other" ] || fail "VARNOKSIM_HOME ignored"
(cd "$tmp" && VARNOKSIM_HOME="$tmp/other" "$prefix/bin/varnoksim-start" given/dir)
[ "$(cat "$STUB_LOG")" = "$tmp/given/dir" ] || fail "varnoksim-start DIR started in $(cat "$STUB_LOG")"
cmp -s "$tmp/given/dir/m1s1-3.txt" "$prefix/share/varnoksim/m1s1-3.txt" || fail "varnoksim-start DIR did not seed DIR"
status=0
"$prefix/bin/varnoksim-start" --bogus 2> "$tmp/bogus.err" || status=$?
[ "$status" -eq 2 ] && [ "$(wc -l < "$tmp/bogus.err")" -eq 1 ] || fail "varnoksim-start --bogus: exit $status, $(cat "$tmp/bogus.err")"
echo "install and launcher: ok"
