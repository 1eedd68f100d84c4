#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job in the user's
# working directory (seeded from data/ the first time only).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/setup.sh
bash tools/build.sh
work="${VARNOKSIM_HOME:-$HOME/.local/share/VarnokSIM}"
mkdir -p "$work"
for f in varnokcfg.txt m1s1-3.txt m1s4-6.txt m2s1-3.txt m2s4-6.txt m3s1-6.txt; do
  [ -e "$work/$f" ] || cp "$root/data/$f" "$work/$f"
done
echo "working directory: $work"
exec "$root/build/varnoksim-cli" --dir "$work" "$@"
