#!/usr/bin/env bash
# check-demo.sh BUILD_FOLDER: the demo's reply folder starts empty but for the
# fresh reply, whatever an earlier run left there, and clearing it follows no
# link out of it.
set -euo pipefail
build=$1
demo=$(mktemp -d /tmp/mwdemoXXXXXX)
outside=$(mktemp -d /tmp/mwoutXXXXXX)
trap 'gpgconf --homedir "$demo/gnupg" --kill all 2>/dev/null || true
      gpgconf --homedir "$demo/friend-gnupg" --kill all 2>/dev/null || true
      rm -rf "$demo" "$outside"' EXIT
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
"$(dirname "$0")/../../scripts/make-demo.sh" "$demo" "$build" >/dev/null
left=$(ls -A "$reply")
[ "$left" = DEMO.001 ] || { echo "the reply folder holds: $left"; exit 1; }
[ "$(cat "$outside/sentinel")" = sentinel ] || { echo "a file outside was changed"; exit 1; }
[ -f "$outside/folder/kept" ] || { echo "a folder outside was emptied"; exit 1; }
grep -q 'BEGIN PGP SIGNED MESSAGE' "$reply/DEMO.001" || { echo "no fresh reply"; exit 1; }
echo "demo reply folder: only DEMO.001"
