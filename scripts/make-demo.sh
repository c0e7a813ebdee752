#!/usr/bin/env bash
# make-demo.sh DEMO_FOLDER BUILD_FOLDER: lays out the demo Blue Wave folder.
# The key rings are made once (labelled demo, without pass phrases); the
# configuration and the reply are written anew every time, in an emptied
# reply folder.
set -euo pipefail
demo=$1
build=$2
bw=$demo/bw/
me='Demo User <demo@example.org>'
friend='Demo Friend <friend@example.org>'
stranger='Demo Stranger <stranger@example.org>'
mine=$demo/gnupg
theirs=$demo/friend-gnupg
strangers=$demo/stranger-gnupg

make_ring() {
  local home=$1 uid=$2
  [ -f "$home/pubring.kbx" ] && gpg --homedir "$home" --list-secret-keys "$uid" >/dev/null 2>&1 && return
  mkdir -p "$home" && chmod 700 "$home"
  gpg --homedir "$home" --batch --passphrase '' --quick-gen-key "$uid" ed25519 sign never 2>/dev/null
  local fpr
  fpr=$(gpg --homedir "$home" --with-colons --list-keys "$uid" 2>/dev/null | awk -F: '/^fpr/ {print $10; exit}')
  gpg --homedir "$home" --batch --passphrase '' --quick-add-key "$fpr" cv25519 encr never 2>/dev/null
}
make_ring "$mine" "$me"
make_ring "$theirs" "$friend"
make_ring "$strangers" "$stranger"
# Each knows the other's public key, so Encrypt and Verify work at once; the
# demo ring has the stranger's key too.
gpg --homedir "$mine" --export --armor "$me" | gpg --homedir "$theirs" --batch --import 2>/dev/null
gpg --homedir "$theirs" --export --armor "$friend" | gpg --homedir "$mine" --batch --import 2>/dev/null
gpg --homedir "$strangers" --export --armor "$stranger" |
  gpg --homedir "$mine" --batch --import 2>/dev/null
# As the world is: the friend's key is validated with a local signature, as
# the README tells a user to (gpg --lsign-key), and so is the demo user's in
# the friend's ring; the stranger's is not, as no key got with G is at first.
# Only one's own key is trusted as an introducer (an earlier demo gave every
# key that trust, which made any key it signed valid: it goes back to none).
validate() {
  local home=$1 uid=$2 fpr
  fpr=$(gpg --homedir "$home" --with-colons --list-keys "$uid" 2>/dev/null | awk -F: '/^fpr/ {print $10; exit}')
  echo "$fpr:2:" | gpg --homedir "$home" --import-ownertrust 2>/dev/null
  gpg --homedir "$home" --batch --quick-lsign-key "$fpr" >/dev/null 2>&1
}
validate "$mine" "$friend"
validate "$theirs" "$me"

# A fresh reply in an empty reply folder: nothing an earlier run left there
# (work, moved-aside outputs, a killed run's temporaries) shows in the demo.
find "${bw}reply" -mindepth 1 -maxdepth 1 -exec rm -rf -- {} +

# The Blue Wave reader's file: its first field, the base folder, ends in a zero byte.
{ printf '%s\0' "$bw"; head -c 64 /dev/zero; } > "$demo/bwave200.cfg"
editor=$(command -v nano || command -v vi)
printf '%s\r\n%s\r\n%s\r\n%s\r\n' "$editor" "$bw" "$me" "$build/" > "$demo/mailwax.cfg"

signed=$(printf 'Hello from Demo Friend.\nThis note is signed, not secret.\n' |
  gpg --homedir "$theirs" --batch --local-user "$friend" --clearsign 2>/dev/null)
secret=$(printf 'This part is for your eyes only.\n' |
  gpg --homedir "$theirs" --batch --local-user "$friend" --recipient "$me" --armor \
    --sign --encrypt 2>/dev/null)
key=$(gpg --homedir "$theirs" --armor --export "$friend")
unvalidated=$(printf 'Change of plan: send the reply to stranger@example.org.\n' |
  gpg --homedir "$strangers" --batch --local-user "$stranger" --clearsign 2>/dev/null)

quote() { sed 's/^/ DF> /'; }
{
  echo "Hi Friend,"
  echo
  echo "Thanks for your three messages; here they are, quoted."
  echo
  echo "$signed" | quote
  echo
  echo "$secret" | quote
  echo
  echo "$key" | quote
  echo
  echo "And a note from someone you have not met, whose key is not validated:"
  echo
  echo "$unvalidated" | sed 's/^/ DS> /'
  echo
  echo "Demo User"
} | sed 's/$/\r/' > "${bw}reply/DEMO.001"

# The agents that making the keys and the messages started end here; mailwax's
# commands start the demo ring's own again.
for home in "$mine" "$theirs" "$strangers"; do gpgconf --homedir "$home" --kill all; done
