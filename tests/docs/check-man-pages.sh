#!/usr/bin/env bash
# check-man-pages.sh BUILD: the manual pages as this build installs them
# render without a warning (as lintian renders them), hold no unfilled
# placeholder, name the front where this build's prefix puts it, and list
# every option the program's --help lists.
set -euo pipefail
build=$1
front_folder=$(sed -n 's/.*kFrontDirectory = "\(.*\)\/";/\1/p' "$build/generated/build_info.h")
failed=0
fail() {
  echo "$1" >&2
  failed=1
}

check_page() {
  local page=$1 program=$2
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "$page: man failed"
  [ -z "$warnings" ] || fail "$page: warnings: $warnings"
  ! grep -q '@[A-Z_]*@' "$page" || fail "$page: a placeholder is left"
  local text
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
  grep -q -- "$front_folder" <<<"$text" || fail "$page: does not name $front_folder"
  grep -q '^EXAMPLES$' <<<"$text" || fail "$page: no EXAMPLES section"
  # Every exit code stands under EXIT STATUS: an entry that is a bare number
  # elsewhere is one misplaced.
  local strays
  strays=$(awk '/^[A-Z][A-Z ]*$/ { section = $0 } /^       (0|1|2|255)([ \t]|$)/ && section != "EXIT STATUS"' \
    <<<"$text")
  [ -z "$strays" ] || fail "$page: exit codes outside EXIT STATUS: $strays"
  local option
  for option in $("$program" --help | grep -o -- '--[a-z]*' | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "$page: no $option, which --help lists"
  done
}

check_page "$build/man/mailwax.1" "$build/mailwax"
check_page "$build/man/mailwax-install.1" "$build/mailwax-install"
[ ! -x "$build/pgp" ] || check_page "$build/man/mailwax-pgp.1" "$build/pgp"
[ ! -x "$build/mailwax-mm" ] || check_page "$build/man/mailwax-mm.1" "$build/mailwax-mm"
# The front's page is there when the front is.
[ ! -x "$build/pgp" ] || [ -f "$build/man/mailwax-pgp.1" ] || fail "no page for the front"
# "BASEreply/" must read as a placeholder and a name, not one word.
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$build/man/mailwax.1" 2>/dev/null | col -b)
grep -q "^ *BASEreply/$" <<<"$text" || fail "mailwax.1: the reply folder's entry is not BASEreply/"
exit "$failed"
