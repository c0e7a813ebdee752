#!/usr/bin/env bash
# Builds mailwax and opens it on a ready demo reply in a demo Blue Wave folder,
# with a demo key ring and a second correspondent whose signed, encrypted and
# key messages are quoted in the reply. Every run starts the reply afresh.
set -euo pipefail
repo=$(cd "$(dirname "$0")" && pwd)
cd "$repo"
. scripts/need-packages.sh
need_packages cmake g++ make pkg-config gnupg nano

cmake -S . -B build -DMAILWAX_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target mailwax mailwax_install pgp >/dev/null

# bwave200.cfg holds the Blue Wave folder in 30 bytes: keep its path short.
demo=/tmp/mailwax-demo-$(id -u)
bw=$demo/bw/
mkdir -p "${bw}reply"
chmod 700 "$demo"
exec "$repo/scripts/run-demo.sh" "$demo" "$repo/build"
