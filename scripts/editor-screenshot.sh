#!/usr/bin/env bash
# Saves a picture of Tonebird's editor, as a host shows it, with
# tonebird-host edit --screenshot. Without a display (DISPLAY unset) it runs
# its own Xvfb for the time of the picture.
# Usage: scripts/editor-screenshot.sh BUILD_DIR OUT.png [PROGRAM]
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR OUT.png [PROGRAM]" >&2
  exit 2
fi
build=$1
out=$2
program=${3:-}

host="$build/host/cli/tonebird-host"
plugin="$build/plugin/tonebird.so"
for file in "$host" "$plugin"; do
  if [ ! -e "$file" ]; then
    echo "$0: $file is missing: build first (cmake --build $build)" >&2
    exit 1
  fi
done

args=(edit --screenshot "$out")
if [ -n "$program" ]; then
  args+=(--program "$program")
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$host" "${args[@]}" "$plugin"
fi

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "$0: DISPLAY is not set and Xvfb is missing (Debian package xvfb)" >&2
  exit 1
fi

. "$(dirname "$0")/lib.sh"
workdir=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT

start_xvfb "$workdir"
DISPLAY=$xvfb_display "$host" "${args[@]}" "$plugin"
