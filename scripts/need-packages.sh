# Sourced by the scripts: installs the Debian packages named in "$@" that are
# missing, when run as root; otherwise says what to install and stops.
need_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # apt's own notes (debconf's among them) are shown only when it fails.
    local log
    log=$( (apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}") 2>&1) ||
      { echo "$log" >&2; echo "apt-get could not install: ${missing[*]}" >&2; exit 1; }
  else
    echo "Please install first (as root): apt-get install ${missing[*]}" >&2
    exit 1
  fi
}
