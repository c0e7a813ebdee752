#!/bin/sh
# libc_only.sh PROGRAM...: fails when a program needs a shared library other
# than the C library and the loader (the C++ runtime, libm, libgcc_s).
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || { echo "$program: no NEEDED entries read"; status=1; }
  for library in $needed; do
    case $library in
      libc.so.*|ld-linux*) ;;
      *) echo "$program needs $library"; status=1 ;;
    esac
  done
done
exit $status
