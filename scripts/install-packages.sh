#!/usr/bin/env bash
# Installs the named Debian packages that are missing; does nothing when all
# are there. Runs apt-get as root, through sudo otherwise, and waits for a dpkg
# lock held by another install. Usage: scripts/install-packages.sh PACKAGE ...
set -euo pipefail

missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

. "$(dirname "$0")/lib.sh"
apt_options=(-o DPkg::Lock::Timeout=600)
echo "Installing Debian packages: ${missing[*]}"
as_root apt-get "${apt_options[@]}" update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
