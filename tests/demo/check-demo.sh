#!/usr/bin/env bash
# check-demo.sh: the demo as scripts/run-demo.sh opens it, on a demo folder
# that earlier runs left things in. Its reply folder starts empty but for the
# fresh reply, and clearing it follows no link out of it; nothing is printed
# before mailwax starts, on the first run or a later one; and no gpg agent
# runs once mailwax has ended. A stand-in for mailwax signs with the demo
# ring, which starts its agent as mailwax's commands do.
set -euo pipefail
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
demo=$(mktemp -d /tmp/mwdemoXXXXXX)
outside=$(mktemp -d /tmp/mwoutXXXXXX)
standin=$(mktemp -d /tmp/mwstandXXXXXX)
trap 'gpgconf --homedir "$demo/gnupg" --kill all 2>/dev/null || true
      gpgconf --homedir "$demo/friend-gnupg" --kill all 2>/dev/null || true
      gpgconf --homedir "$demo/stranger-gnupg" --kill all 2>/dev/null || true
      rm -rf "$demo" "$outside" "$standin"' EXIT
failed=0
fail() {
  echo "FAILED: $1" >&2
  failed=1
}
reply=$demo/bw/reply
mkdir -p "$reply" "$outside/folder"
echo sentinel > "$outside/sentinel"
echo kept > "$outside/folder/kept"
# What earlier runs leave: an output moved aside, a work, a killed run's
# temporary, a folder, links to files and folders outside.
for name in work work.o01 DEMO.o01 DEMO.asc DEMO.001-Xy12Ab; do echo left > "$reply/$name"; done
mkdir "$reply/tmp.fil"
ln -s "$outside/sentinel" "$reply/WORK.TMP"
ln -s "$outside/folder" "$reply/linked"

cat > "$standin/mailwax" <<'EOF'
#!/bin/sh
echo "mailwax on $1"
echo signed | gpg --batch --clearsign >/dev/null 2>&1 || echo "the demo ring cannot sign"
EOF
chmod +x "$standin/mailwax"

# An agent, whichever program started it, is given the ring's folder.
agent_runs() { pgrep -f -- "gpg-agent --homedir $1( |\$)" >/dev/null; }
# gpgconf --kill only asks the agent to end.
expect_no_agents() {
  local home
  for home in "$demo/gnupg" "$demo/friend-gnupg" "$demo/stranger-gnupg"; do
    for _ in $(seq 50); do
      agent_runs "$home" || continue 2
      sleep 0.1
    done
    fail "after the $1 run, gpg-agent still runs for $home"
  done
}

# The first run makes the key rings; a later one finds them made.
for run in first later; do
  out=$("$scripts/run-demo.sh" "$demo" "$standin" 2>&1) || fail "the $run run failed"
  [ "$out" = "mailwax on $reply/DEMO.001" ] ||
    fail "the $run run printed more than the stand-in for mailwax:"$'\n'"$out"
  expect_no_agents "$run"
  left=$(ls -A "$reply")
  [ "$left" = DEMO.001 ] || fail "after the $run run, the reply folder holds: $left"
done
[ "$(cat "$outside/sentinel")" = sentinel ] || fail "a file outside was changed"
[ -f "$outside/folder/kept" ] || fail "a folder outside was emptied"
grep -q 'BEGIN PGP SIGNED MESSAGE' "$reply/DEMO.001" || fail "no fresh reply"
# The world as it is: the friend's key validated by a local signature, not
# by owner trust; the stranger's, whose note the reply quotes, not at all.
key_fields() {
  gpg --homedir "$demo/gnupg" --batch --with-colons --list-keys "$1" 2>/dev/null |
    awk -F: '/^pub/ {print $2 ":" $9; exit}'
}
case $(key_fields friend@example.org) in
  f:- | f:q) ;;
  *) fail "the friend's key is not validated by a signature alone: $(key_fields friend@example.org)" ;;
esac
case $(key_fields stranger@example.org) in
  f:* | u:* | m:*) fail "the stranger's key is validated: $(key_fields stranger@example.org)" ;;
esac
[ "$(grep -c 'BEGIN PGP SIGNED MESSAGE' "$reply/DEMO.001")" -eq 2 ] ||
  fail "the reply quotes no signed note from a key not validated"
[ "$failed" -eq 0 ] &&
  echo "demo: only DEMO.001 in its reply folder, nothing printed, no agent left, keys as in the world"
exit "$failed"
