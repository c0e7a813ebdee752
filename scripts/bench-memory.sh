#!/usr/bin/env bash
# bench-memory.sh [FOLDER] [SIZES_MIB...]: the peak resident memory of the
# installed mailwax driven through Decrypt and Sign in a pseudo-terminal on
# replies of each size, of the pgp front it runs, and of mailwax-install
# (bench/memory.py).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake g++ make gnupg python3
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMAILWAX_TESTS=OFF -DMAILWAX_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target mailwax mailwax_install mailwax_mm pgp >/dev/null
cmake --install build-bench --prefix build-bench/installed >/dev/null
where=${1:-/tmp/mailwax-memory}
[ $# -gt 0 ] && shift
exec python3 bench/memory.py build-bench/installed "$where" "$@"
