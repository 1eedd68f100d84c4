#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian packages in build/deb/: varnoksim (the window, the tool,
# the chart program, the launcher, the data, the menu entry and metainfo) and
# varnoksim-mpi (the cluster program alone). Installs what is missing (the
# run and package groups of tools/setup.sh), builds with tools/build.sh and
# runs CPack, which strips the programs and takes each package's Depends
# from the libraries they link (dpkg-shlibdeps). Then, as root:
#
#   apt-get install ./build/deb/varnoksim_*.deb        the window and the tool
#   apt-get install ./build/deb/varnoksim-mpi_*.deb    the cluster program
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --package
bash tools/build.sh
out="$PWD/build/deb"
rm -rf "$out"
cpack --config build/CPackConfig.cmake -G DEB -B "$out"
# CPack's staging tree; only the packages are wanted here.
rm -rf "$out/_CPack_Packages"
ls -l "$out"/*.deb
