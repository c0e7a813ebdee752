#!/usr/bin/env bash
# build-windows.sh: cross-compiles mailwax.exe, install.exe and pgp.exe (and
# the recording fakes the Wine tests use) into build-windows/ with MinGW-w64.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++-mingw-w64-x86-64
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DMAILWAX_TESTS=OFF \
  >/dev/null
cmake --build build-windows -j"$(nproc)"
