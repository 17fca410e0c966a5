#!/usr/bin/env bash
# Installs what the Windows tests need: the mingw-w64 cross compilers, and wine
# for 64-bit and 32-bit programs (wine32 needs the i386 architecture, added
# here when dpkg does not have it yet). Usage: scripts/install-wine.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

packages=(mingw-w64 libz-mingw-w64-dev dpkg-dev wine wine64 wine32:i386)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture to dpkg, for wine32"
  as_root dpkg --add-architecture i386
fi

exec "$here/install-packages.sh" "${packages[@]}"
