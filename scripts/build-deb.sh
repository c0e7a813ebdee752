#!/usr/bin/env bash
# build-deb.sh [FOLDER]: builds the Debian package mailwax_VERSION-1_ARCH.deb
# in FOLDER (build-deb unless told) with CPack's DEB generator, prefix /usr,
# with Debian's hardening flags; prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake g++ make dpkg-dev file
build=${1:-build-deb}
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DMAILWAX_TESTS=OFF -DMAILWAX_WINDOWS_FAKES=OFF -DMAILWAX_DEBIAN_PACKAGE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$(cd "$build" && pwd)"/mailwax_*.deb
