#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the unit and end-to-end
# tests (the Windows build's under Wine and the DOS build's in DOSBox among
# them), the same suite with the portable POSIX forms, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and every fuzz target for
# a few seconds.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/need-packages.sh
need_packages cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev \
  gnupg clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine64 g++-multilib dosbox strace dosfstools \
  lintian dpkg-dev file man-db bsdextrautils multimail zip unzip gnupg1 sq rnp qemu-user procps \
  ninja-build locales

jobs=$(nproc)
# The Wine tests look for the Windows build; without it they say they skip.
scripts/build-windows.sh
# The DOSBox tests look for the DOS build; without it they say they skip.
scripts/build-dos.sh

# The tests are asked for by name: ./demo.sh leaves them off in build/'s cache.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILWAX_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
# A stage that finds no test fails rather than passing empty. Each test sets
# the locale it assumes: this stage runs with none, as a fresh container
# does, and the sanitized one in the locale this run has.
no_locale=()
for variable in $(compgen -e); do
  [[ $variable =~ ^(LANG|LANGUAGE|LC_[A-Z]+)$ ]] && no_locale+=(-u "$variable")
done
env "${no_locale[@]}" ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

# The suite again with the portable forms of what Linux adds to POSIX
# (platform/posix_extras.h), the build FreeBSD, OpenBSD and macOS get. What
# runs no POSIX host code of this build ran once above: the Windows and DOS
# builds, the package and the demo (builds of their own), the text code
# under an emulator.
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILWAX_TESTS=ON \
  -DMAILWAX_PORTABLE_POSIX=ON -DMAILWAX_WINDOWS_BUILD_DIR= -DMAILWAX_DOS_BUILD_DIR= >/dev/null
cmake --build build-portable -j"$jobs"
env "${no_locale[@]}" ctest --test-dir build-portable --output-on-failure --no-tests=error \
  -j"$jobs" -E '^(debian_package|demo|text_code_without_avx)$'

# Ninja builds it too: its whole manifest loads (a dry run), and the programs build.
# The benchmarks build there too, so that a change of the code they call is
# caught here rather than on the next measuring day.
cmake -G Ninja -S . -B build-ninja -DMAILWAX_TESTS=ON -DMAILWAX_BENCH=ON >/dev/null
ninja -C build-ninja -n >/dev/null
ninja -C build-ninja mailwax mailwax_install pgp mailwax_mm stage_reply yardstick bench_reply \
  start_frame pgp_mark >/dev/null

scripts/test-sanitized.sh
