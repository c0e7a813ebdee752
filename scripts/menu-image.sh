#!/usr/bin/env bash
# menu-image.sh BUILD_FOLDER [OUT.svg]: draws mailwax's menu, as the real
# program shows it in a terminal, into docs/menu.svg (or OUT.svg).
set -euo pipefail
build=$1
out=$(realpath -m "${2:-$(cd "$(dirname "$0")/.." && pwd)/docs/menu.svg}")
folder=$(mktemp -d /tmp/mwimg.XXXXXX)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/bw/reply"
{ printf '%s\0' "$folder/bw/"; head -c 64 /dev/zero; } > "$folder/bwave200.cfg"
printf 'nano\r\n%s\r\n%s\r\n%s\r\n' "$folder/bw/" 'Demo User <demo@example.org>' \
  "$build/" > "$folder/mailwax.cfg"
printf 'Hello\r\n' > "$folder/bw/reply/DEMO.001"
cd "$folder"
"$build/tests/e2e/screen_svg" "$out" "$build/mailwax" "$folder/bw/reply/DEMO.001"
