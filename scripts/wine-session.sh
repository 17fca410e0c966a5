#!/usr/bin/env bash
# The wine session the Windows tests run in: a wine prefix (made once, kept),
# a private X server (Xvfb) for the editor's windows, and the prefix's
# wineserver with wine's own services, started once so that each test's
# program need not start them. Headless: no offer to install Mono or Gecko.
#
# Usage: scripts/wine-session.sh start PREFIX SESSION_DIR
#        scripts/wine-session.sh stop PREFIX SESSION_DIR
# start writes the X display's name (":N") to SESSION_DIR/display; stop ends
# the X server and the wineserver (which also ends by itself 60 seconds after
# its last program). A start replaces a session an interrupted run left.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

action=${1:-}
export WINEPREFIX=${2:-}
session=${3:-}
if [ -z "$WINEPREFIX" ] || [ -z "$session" ] || { [ "$action" != start ] && [ "$action" != stop ]; }; then
  echo "usage: scripts/wine-session.sh start|stop PREFIX SESSION_DIR" >&2
  exit 2
fi
# Nothing of the user's wine settings: another architecture, server or loader
# would make or run another kind of prefix.
unset WINEARCH WINESERVER WINELOADER WINEDLLPATH
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

stop_session() {
  wineserver -k 2>/dev/null || true
  if [ -f "$session/xvfb.pid" ]; then
    kill "$(cat "$session/xvfb.pid")" 2>/dev/null || true
    rm -f "$session/xvfb.pid"
  fi
  rm -f "$session/display"
}

if [ "$action" = stop ]; then
  stop_session
  exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")" "$session"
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
# The programs started below outlive this script and must not inherit the
# lock, nor this script's output: the test runner waits for that to close,
# and so would a test reading a program's output.
exec 9>&-

# A session left from an interrupted run is replaced.
stop_session

start_xvfb "$session"
export DISPLAY=$xvfb_display

# One program run here proves the prefix works and starts wine's desktop on
# this display, which every later program's windows need.
wineserver -p60 </dev/null >/dev/null 2>&1
if ! wine cmd /c exit </dev/null >/dev/null 2>&1; then
  echo "wine-session.sh: wine cannot run a program in $WINEPREFIX" >&2
  stop_session
  exit 1
fi
echo "$DISPLAY" >"$session/display"
