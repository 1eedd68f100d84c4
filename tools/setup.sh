#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages VarnokSIM needs, by their real (not virtual)
# names, so that the check below finds them and a set-up machine needs no
# network and no sudo.
#
#   bash tools/setup.sh            what building and running the window and the tool need
#   bash tools/setup.sh --test     that, plus the test, fuzz and benchmark tools
#   bash tools/setup.sh --package  that, plus what making the Debian packages needs
#   add --check                    only say what is missing (exit 1 if anything is)
# --test and --package may be given together.
#
# Run as root, or as a user who may use sudo.
set -euo pipefail

# Qt Charts' CMake package needs Qt OpenGL's; Qt Gui looks for XKB.
run_packages=(
  cmake ninja-build g++ pkg-config
  libfmt-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev libxkbcommon-dev
  qt6-svg-dev qt6-charts-dev
  fonts-ipafont-gothic
  # the window's Japanese buttons and context menus
  qt6-translations-l10n
  # opens the log and the readme with the desktop's program
  xdg-utils
)
# clang and its runtime for the fuzz targets; xvfb for the real-window checks;
# the validators of the menu entry and the metainfo, and man for the manual
# pages; Open MPI for the runs beyond one machine; python3 parses the analysis
# files.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth desktop-file-utils appstream man-db
  libopenmpi-dev openmpi-bin
  python3
)
# CPack's Debian packages: dpkg-shlibdeps (dpkg-dev) finds the Depends of the
# programs, which CPack picks out with file; the cluster program's package
# needs Open MPI to be built.
package_packages=(
  dpkg-dev file
  libopenmpi-dev openmpi-bin
)

packages=("${run_packages[@]}")
check_only=0
for arg in "$@"; do
  case "$arg" in
    --test) packages+=("${test_packages[@]}") ;;
    --package) packages+=("${package_packages[@]}") ;;
    --check) check_only=1 ;;
    *) echo "usage: bash tools/setup.sh [--test] [--package] [--check]" >&2; exit 2 ;;
  esac
done
# Each name once, in its first place, when two groups share it.
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
if [ "$check_only" -eq 1 ]; then
  echo "setup: missing ${missing[*]}"
  exit 1
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing ${missing[*]}; run this as root (sudo is not installed)" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
