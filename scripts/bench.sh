#!/usr/bin/env bash
# bench.sh [FOLDER] [SIZES_MB...]: times the staging and the rewrite of a reply
# against cut -c6- and cat on the same files, with each run's peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake g++ make coreutils
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMAILWAX_TESTS=OFF -DMAILWAX_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target bench_reply >/dev/null
where=${1:-/tmp/mailwax-bench}
while [ ! -e "$where" ]; do where=$(dirname "$where"); done
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo)," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), file system $(df -T "$where" | awk 'NR==2 {print $2}')"
exec build-bench/bench/bench_reply "$@"
