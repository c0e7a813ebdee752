#!/usr/bin/env bash
# run-emulated.sh CPU PROGRAM [ARGS...]: runs a test program on a processor
# QEMU emulates (qemu-x86_64 -cpu CPU), so that it is tested without what the
# host's processor has and that one lacks. Exit code 77 (skipped) where
# qemu-user is not installed.
set -euo pipefail
cpu=$1
shift
qemu=$(command -v qemu-x86_64 || true)
if [ -z "$qemu" ]; then
  echo "qemu-x86_64 not found (Debian package qemu-user): not run on a $cpu" >&2
  exit 77
fi
exec "$qemu" -cpu "$cpu" "$@"
