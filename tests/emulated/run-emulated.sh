#!/usr/bin/env bash
# run-emulated.sh CPU FORM PROGRAM [ARGS...]: runs a test program on a
# processor QEMU emulates (qemu-x86_64 -cpu CPU), telling it the widest
# vector form that processor runs, so that the forms the host lacks are
# tested too. Exit code 77 (skipped) where qemu-user is not installed.
set -euo pipefail
cpu=$1 form=$2
shift 2
qemu=$(command -v qemu-x86_64 || true)
if [ -z "$qemu" ]; then
  echo "qemu-x86_64 not found (Debian package qemu-user): the $form form is not run here" >&2
  exit 77
fi
MAILWAX_EXPECTED_FORM=$form exec "$qemu" -cpu "$cpu" "$@"
