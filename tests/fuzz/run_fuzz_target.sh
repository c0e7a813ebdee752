#!/usr/bin/env bash
# Runs one fuzz target for a while on a fresh copy of its seed corpus, so the
# repository's seeds stay as they are; what it finds is kept beside the copy.
# usage: run_fuzz_target.sh PROGRAM SEED_DIR WORK_DIR SECONDS
set -euo pipefail
program=$1 seeds=$2 work=$3 seconds=$4

rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/findings"
cp "$seeds"/* "$work/corpus/"
# The target's working files, in memory where possible, gone afterwards even
# when the target crashed.
root=/dev/shm
[ -d "$root" ] && [ -w "$root" ] || root=${TMPDIR:-/tmp}
MAILWAX_FUZZ_TMP=$(mktemp -d "$root/mailwax-fuzz-run-XXXXXX")
export MAILWAX_FUZZ_TMP
trap 'rm -rf "$MAILWAX_FUZZ_TMP"' EXIT
"$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus"
