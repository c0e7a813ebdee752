#!/usr/bin/env bash
# bench-figures.sh [RUNS] [FOLDER]: builds the programs in Release, installs
# them into build-bench/installed, measures them against their floors and
# gpg (bench/figures.py) and writes the figures into docs/performance.md.
# Other work on the machine moves the figures: run it on a quiet one.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake g++ make gnupg python3 coreutils binutils
runs=${1:-21}
# Short: the Blue Wave folder inside it must name at most 30 bytes.
where=${2:-/tmp/mw-figures}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMAILWAX_TESTS=OFF -DMAILWAX_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
cmake --install build-bench --prefix build-bench/installed >/dev/null
python3 bench/figures.py build-bench/installed build-bench/bench "$where" docs/performance.md "$runs"
