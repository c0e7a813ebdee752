#!/usr/bin/env bash
# bench.sh [--runs N] [--step staging|rewrite] [FOLDER] [SIZES_MIB...]: times the staging and the
# rewrite of replies of each size against their floors (two writes, a durable
# copy), cut -c6- and cat, every command from the same state, in alternation.
# Other work on the machine moves the figures: run it on a quiet one.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake g++ make coreutils
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMAILWAX_TESTS=OFF -DMAILWAX_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target bench_reply >/dev/null
args=("$@")
while [ "${args[0]:-}" = --runs ] || [ "${args[0]:-}" = --step ]; do args=("${args[@]:2}"); done
where=${args[0]:-/tmp/mailwax-bench}
while [ ! -e "$where" ]; do where=$(dirname "$where"); done
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo)," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), file system $(df -T "$where" | awk 'NR==2 {print $2}')," \
  "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%dT%H:%MZ)"
exec build-bench/bench/bench_reply "$@"
