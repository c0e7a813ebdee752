#!/usr/bin/env bash
# build-dos.sh: builds MAILWAX.EXE and INSTALL.EXE for DOS (a 386 or later)
# into build-dos/, with the DOS stand-ins of the editor and of PGP that the
# DOSBox tests run, using the host's g++ in real mode (cmake/dos-i386.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ g++-multilib binutils
# The toolchain's flags are taken only when the cache is made: a changed
# toolchain file makes it anew.
if [ cmake/dos-i386.cmake -nt build-dos/CMakeCache.txt ]; then rm -f build-dos/CMakeCache.txt; fi
cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake -DMAILWAX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-dos -j"${MAILWAX_JOBS:-$(nproc)}"
