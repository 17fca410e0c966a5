# Shared pieces of the project's scripts. Source it:
#   . "$(dirname "$0")/lib.sh"

# as_root COMMAND...: runs COMMAND as root: directly when this is root,
# through sudo otherwise.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# start_xvfb FOLDER: starts a private X server (Xvfb picks a free display
# number, so parallel runs do not collide) and waits until it serves. Sets
# xvfb_pid and xvfb_display (":N"); FOLDER gets xvfb.pid and xvfb.log. The
# server keeps none of the caller's descriptors, so it may outlive the caller.
# Fails, showing the server's log, when it does not start within 20 seconds.
start_xvfb() {
  local folder=$1
  rm -f "$folder/xvfb.display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 \
    3>"$folder/xvfb.display" </dev/null >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  echo "$xvfb_pid" >"$folder/xvfb.pid"
  local _
  for _ in $(seq 200); do
    [ -s "$folder/xvfb.display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      cat "$folder/xvfb.log" >&2
      echo "Xvfb did not start" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ ! -s "$folder/xvfb.display" ]; then
    echo "Xvfb gave no display number" >&2
    return 1
  fi
  xvfb_display=":$(tr -d '\n' <"$folder/xvfb.display")"
}
