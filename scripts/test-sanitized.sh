#!/usr/bin/env bash
# test-sanitized.sh: the whole test suite, unit and end to end, built with
# AddressSanitizer and UndefinedBehaviorSanitizer; then every fuzz target for
# a few seconds (scripts/fuzz.sh 5). Any sanitizer report fails the run.
# MAILWAX_SANITIZED_BUILD names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev gnupg \
  multimail zip unzip

build=${MAILWAX_SANITIZED_BUILD:-build-asan}
jobs=$(nproc)
# A report ends the program with a failure, leaks included; the programs run
# under test (mailwax, pgp, the fakes) report the same way.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The DOS programs are not built with the sanitizers: their DOSBox tests run
# in the plain build only.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILWAX_SANITIZE=address,undefined \
  -DMAILWAX_TESTS=ON -DMAILWAX_DOS_BUILD_DIR= >/dev/null
cmake --build "$build" -j"$jobs"
# The fuzz targets run even when a test failed, so one run tells of both.
failed=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" || failed=1
scripts/fuzz.sh 5 || failed=1
exit "$failed"
