#!/usr/bin/env bash
# Fetches the source of a Debian package with apt (apt-get source), unpacked
# with Debian's patches applied, into a folder of its own under DEST, and
# prints the unpacked folder. A source fetched before is reused without asking
# apt. apt runs with a private configuration under DEST (deb-src entries for
# the machine's Debian archives, lists of its own), so the machine's apt setup
# is left as it was. Usage: scripts/debian-source.sh SOURCE_PACKAGE DEST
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

"$here/install-packages.sh" dpkg-dev >&2

# apt runs with a configuration of its own under DEST: deb-src entries for the
# Debian archives the machine's binary packages come from, and package lists
# of its own. The machine's apt sources and lists stay as they were.
apt_dir=$dest/$package.apt
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
rm -f "$apt_dir/sources/"*
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /URIs:[^\n]*debian/ && /Types:[^\n]*deb([ \t\n]|$)/ {
         sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$file" \
    >>"$apt_dir/sources/debian.sources"
done
grep -hsE '^[[:space:]]*deb[[:space:]].*debian' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
  sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >>"$apt_dir/sources.list" || true
if [ ! -s "$apt_dir/sources.list" ] && [ ! -s "$apt_dir/sources/debian.sources" ]; then
  echo "debian-source.sh: found no Debian archive in the apt sources to take sources from" >&2
  exit 1
fi
# Downloads run as this user: the folders are its own.
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)"
)
if ! apt-get "${apt_options[@]}" update -qq >"$dest/$package.log" 2>&1; then
  cat "$dest/$package.log" >&2
  echo "debian-source.sh: apt-get update of the source lists failed" >&2
  exit 1
fi

# Tries the newest source first; a mirror may lack the files of one version
# (security updates, say) and still have another's.
fetch() {
  rm -rf "${dest:?}/$package"/*
  (cd "$dest/$package" && apt-get "${apt_options[@]}" source -qq "$1" >"$dest/$package.log" 2>&1)
}
echo "Fetching the Debian source of $package" >&2
if ! fetch "$package"; then
  versions=$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null |
             sed -n 's/^Version: //p' | sort -Vru)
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
