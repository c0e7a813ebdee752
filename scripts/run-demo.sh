#!/usr/bin/env bash
# run-demo.sh DEMO_FOLDER BUILD_FOLDER: lays out the demo in DEMO_FOLDER
# (make-demo.sh) and opens BUILD_FOLDER's mailwax on its reply. gpg's agent,
# which mailwax's commands start for the demo ring, ends with mailwax.
set -euo pipefail
demo=$1
build=$2
"$(dirname "$0")/make-demo.sh" "$demo" "$build"
cd "$demo"
export GNUPGHOME=$demo/gnupg
# Not exec: this shell outlives mailwax to end the agent, on a hang-up too.
trap 'gpgconf --kill all 2>/dev/null || true' EXIT
"$build/mailwax" "$demo/bw/reply/DEMO.001"
