#!/usr/bin/env bash
# check-test-names.sh BUILD_FOLDER: every test's name is made of words,
# dots and slashes alone, as the tests name themselves, so that it stays the
# same from build to build: a value printed into it (a parameter's bytes,
# pointers among them) would change it.
set -euo pipefail
names=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "ctest lists no tests in $1"; exit 1; }
others=$(grep -v -E '^[A-Za-z0-9_./]+$' <<<"$names" || true)
[ -z "$others" ] || { echo "test names with more than words in them:"; echo "$others"; exit 1; }
echo "$(wc -l <<<"$names") test names, each made of words"
