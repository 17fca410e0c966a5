#!/usr/bin/env bash
# Fetches the source of a Debian package with apt (apt-get source), unpacked
# with Debian's patches applied, into a folder of its own under DEST, and
# prints the unpacked folder. A source fetched before is reused without asking
# apt. Adds deb-src entries for the machine's Debian sources when there are
# none. Usage: scripts/debian-source.sh SOURCE_PACKAGE DEST
set -euo pipefail

package=$1
dest=$2
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$dest/$package"
# Two builds may fetch into the same cache at once.
exec 9>"$dest/$package.lock"
flock 9

unpacked() {
  find "$dest/$package" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | tail -n 1
}

if [ -n "$(unpacked)" ] && [ -f "$dest/$package/.complete" ]; then
  unpacked
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

"$here/install-packages.sh" dpkg-dev >&2

# apt reads these files; the others in sources.list.d are switched off.
source_files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
has_deb_src() {
  grep -qsE '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' "${source_files[@]}"
}

if ! has_deb_src; then
  # The same Debian archives as the binary packages come from, for sources.
  entries=""
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    entries+=$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
                    /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
                      sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$file")
    entries+=$'\n\n'
  done
  if [ -n "${entries//[$'\n']/}" ]; then
    printf '%s' "$entries" | "${sudo[@]}" tee /etc/apt/sources.list.d/tonebird-deb-src.sources >/dev/null
  else
    lines=$(grep -hsE '^[[:space:]]*deb[[:space:]].*debian' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
            sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' || true)
    if [ -z "$lines" ]; then
      echo "debian-source.sh: found no Debian archive in the apt sources to take sources from" >&2
      exit 1
    fi
    printf '%s\n' "$lines" | "${sudo[@]}" tee /etc/apt/sources.list.d/tonebird-deb-src.list >/dev/null
  fi
  echo "Added deb-src entries for the Debian archives under /etc/apt/sources.list.d/" >&2
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
fi

# Tries the newest source first; a mirror may lack the files of one version
# (security updates, say) and still have another's.
fetch() {
  rm -rf "${dest:?}/$package"/*
  (cd "$dest/$package" && apt-get source -qq "$1" >"$dest/$package.log" 2>&1)
}
echo "Fetching the Debian source of $package" >&2
if ! fetch "$package"; then
  versions=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru)
  fetched=false
  for version in $versions; do
    if fetch "$package=$version"; then
      fetched=true
      break
    fi
  done
  if [ "$fetched" != true ]; then
    cat "$dest/$package.log" >&2
    echo "debian-source.sh: apt-get source $package failed for every version apt knows" >&2
    exit 1
  fi
fi
if [ -z "$(unpacked)" ]; then
  echo "debian-source.sh: apt-get source $package unpacked nothing" >&2
  exit 1
fi
touch "$dest/$package/.complete"
unpacked
