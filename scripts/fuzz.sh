#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the fuzz targets (clang, libFuzzer, ASan and
# UBSan) and runs each for SECONDS, 600 unless told, all at once on as many
# cores as there are. `fuzz.sh 5` is the short run of every submission.
# A finding is kept in BUILD/fuzz/<target>/findings/; rerun it with
# BUILD/fuzz/<target>_fuzz FILE. MAILWAX_FUZZ_BUILD names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make clang libclang-rt-14-dev

seconds=${1:-600}
build=${MAILWAX_FUZZ_BUILD:-build-fuzz}
jobs=$(nproc)
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILWAX_TESTS=OFF \
  -DMAILWAX_FUZZ=ON -DMAILWAX_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_targets
ctest --test-dir "$build" -L fuzz --output-on-failure --no-tests=error -j"$jobs"
