#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (the run group of tools/setup.sh), builds, and
# starts the VarnokSIM window in the user's working directory
# (~/.local/share/VarnokSIM, or VARNOKSIM_HOME), seeded from data/ the first
# time only: a file already there is never overwritten. The program opens
# its files by bare name, so it runs there. Without a display (a plain
# terminal or CI) the command-line tool runs one normal run in that directory
# instead; arguments go to the command-line tool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/setup.sh
bash tools/build.sh
work="${VARNOKSIM_HOME:-$HOME/.local/share/VarnokSIM}"
mkdir -p "$work"
for f in varnokcfg.txt m1s1-3.txt m1s4-6.txt m2s1-3.txt m2s4-6.txt m3s1-6.txt readme.txt; do
  [ -e "$work/$f" ] || cp "$root/data/$f" "$work/$f"
done
echo "working directory: $work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running varnoksim-cli instead of the window"
  exec "$root/build/varnoksim-cli" --dir "$work" "$@"
fi
cd "$work"
exec "$root/build/src/ui/varnoksim"
