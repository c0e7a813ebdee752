#!/usr/bin/env bash
# check-package.sh FOLDER: builds the Debian package the documented way into
# FOLDER, has lintian find no error in it, unpacks it into a throw-away root
# and runs the installed programs from there: --version, and --check on a
# folder set up for them, with a key ring of its own.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() {
  echo "FAILED: $1" >&2
  failed=1
}

deb=$("$repo/scripts/build-deb.sh" "$work/build" | tail -1)
[ -f "$deb" ] || { echo "no package was built" >&2; exit 1; }
echo "built $deb"

# Errors fail; the warnings left are listed in the README.
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v "root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
grep -qw gnupg <<<"$depends" || fail "Depends lacks gnupg: $depends"
! grep -qw nano <<<"$depends" || fail "an editor is a dependency: $depends"
suggests=$(dpkg-deb -f "$deb" Suggests)
grep -qw editor <<<"$suggests" || fail "no editor is suggested: $suggests"
grep -qw multimail <<<"$suggests" || fail "MultiMail, which mailwax-mm serves, is not suggested"

root=$work/root
dpkg -x "$deb" "$root"
# The licence as LICENSE gives it: in the copyright file and in --version.
copyright=$(grep -m1 '^Copyright ' "$repo/LICENSE")
notice="$copyright"$'\n'"mailwax is free software under the MIT License, with NO WARRANTY."
for path in usr/bin/mailwax usr/bin/mailwax-install usr/bin/mailwax-mm usr/libexec/mailwax/pgp \
  usr/share/man/man1/mailwax.1.gz usr/share/man/man1/mailwax-install.1.gz \
  usr/share/man/man1/mailwax-mm.1.gz usr/share/man/man1/mailwax-pgp.1.gz \
  usr/share/doc/mailwax/copyright \
  usr/share/doc/mailwax/changelog.Debian.gz usr/share/doc/mailwax/README.md.gz; do
  [ -e "$root/$path" ] || fail "the package has no /$path"
done
# The README, whose "Setting up on Linux" is the setup guide.
# Not grep -q: it would stop reading early, and zcat, cut off, fail the pipe.
zcat "$root/usr/share/doc/mailwax/README.md.gz" | grep -xF "## Setting up on Linux" >/dev/null ||
  fail "the packaged README has no setup guide"
[ "$(zcat "$root/usr/share/doc/mailwax/README.md.gz")" = "$(cat "$repo/README.md")" ] ||
  fail "the packaged README is not this one"
# Every file the README links to by a relative path is beside it.
for link in $(grep -o '](\([^)#:]*\))' "$repo/README.md" | sed 's/^](//; s/)$//' | sort -u); do
  [ -f "$root/usr/share/doc/mailwax/$link" ] || fail "the packaged README links to $link, not shipped"
done
grep -qx "Copyright: ${copyright#Copyright (c) }" "$root/usr/share/doc/mailwax/copyright" ||
  fail "the package's copyright file names another copyright than LICENSE"
grep -qx "License: Expat" "$root/usr/share/doc/mailwax/copyright" ||
  fail "the package's copyright file does not name the MIT (Expat) licence"
zcat "$root/usr/share/man/man1/mailwax.1.gz" | grep -q '^\.I /usr/libexec/mailwax/pgp$' ||
  fail "mailwax.1 does not name /usr/libexec/mailwax/pgp"

expect_version() {
  local got
  got=$("$root/$1" --version) || fail "$1 --version failed"
  [ "$got" = "$2"$'\n'"$notice" ] || fail "$1 --version gave '$got', not '$2' and the notice"
}
expect_version usr/bin/mailwax "mailwax 1.2"
expect_version usr/bin/mailwax-install "mailwax-install (mailwax) 1.2"
expect_version usr/libexec/mailwax/pgp "pgp (mailwax) 1.2"
expect_version usr/bin/mailwax-mm "mailwax-mm (mailwax) 1.2"

# A new user's folder, as the README's setup makes it, with the installed
# front as the PGP folder.
user=$(mktemp -d /tmp/mwpkgXXXXXX)
trap 'GNUPGHOME=$user/gnupg gpgconf --kill gpg-agent 2>/dev/null || true; rm -rf "$user"' EXIT
mkdir -m 700 "$user/gnupg"
export GNUPGHOME=$user/gnupg
# The ring is made in the locale the programs run in, whatever this run has.
export LC_ALL=C.UTF-8 LANGUAGE=
gpg --batch --pinentry-mode loopback --passphrase '' \
  --quick-generate-key "Package Test <package@example.org>" future-default default never 2>/dev/null
cd "$user"
printf '%s\0' "$PWD/" >bwave200.cfg && mkdir -p reply
printf '%s\r\n' /bin/cat "$user/" "Package Test <package@example.org>" \
  "$root/usr/libexec/mailwax/" >mailwax.cfg
status=0
check=$("$root/usr/bin/mailwax" --check) || status=$?
echo "$check"
[ "$status" -eq 0 ] || fail "mailwax --check from the package exited $status"
grep -qx "ok    PGP front \"pgp.exe\" in \"$root/usr/libexec/mailwax/\" is $root/usr/libexec/mailwax/pgp" <<<"$check" ||
  fail "the check did not find the installed front"
exit "$failed"
