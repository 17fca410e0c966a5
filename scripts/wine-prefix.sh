#!/usr/bin/env bash
# Makes a wine prefix for the Windows tests, once, and starts its wineserver
# so that the tests' programs need not each start one. Headless: no display,
# no offer to install Mono or Gecko. Usage: scripts/wine-prefix.sh PREFIX
set -euo pipefail

export WINEPREFIX=$1
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"

# Prefixes are made one at a time; a half-made one is made again.
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/.tonebird-ready" ]; then
  echo "Making the wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  DISPLAY= wineboot -i
  wineserver -w
  touch "$WINEPREFIX/.tonebird-ready"
fi
# The programs started below outlive this script and must not inherit the lock.
exec 9>&-
# The server stays up while the tests run, and 60 seconds after the last
# program ends (the tests' cleanup stops it at once). One program run here
# proves the prefix works and starts wine's own services, which live as long
# as the server. Neither may hold this script's output open: the test runner
# waits for it to close, and so would a test reading a program's output.
wineserver -p60 </dev/null >/dev/null 2>&1
if ! DISPLAY= wine cmd /c exit </dev/null >/dev/null 2>&1; then
  echo "wine-prefix.sh: wine cannot run a program in $WINEPREFIX" >&2
  exit 1
fi
