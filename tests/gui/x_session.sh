# Shared by the scripts that drive a real window (sourced, not run): an X server of the
# script's own (Xvfb), a window manager when asked for, the program under test in the
# background, its window, comparing pictures, and on every failure the program's state, so
# that a window that disappears says why: the program ended (with its exit status and signal)
# or it still runs and the test held an id it no longer has.
# The sourcing script sets $work (an empty folder) first.

pid= xvfb_pid= holder_pid= wm_pid= window= status=
# xdotool matches names as case-insensitive patterns, and a search with several conditions
# matches any of them unless told --all: without it, a search for a new program's window can
# return the window of the program before, which the server has not yet destroyed.
title='Quorvix CVBS-Image-Grabber'

stop() { if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then kill -9 "$1"; wait "$1" 2>/dev/null; fi; }
cleanup() { stop "$pid"; pid=; stop "$wm_pid"; stop "$holder_pid"; stop "$xvfb_pid"; }
trap cleanup EXIT
step() { echo "--- $*"; }

# "status N" and, above 128, the signal that ended the program.
describe_status() {
  if [ "$1" -gt 128 ]; then
    echo "status $1 (signal $(($1 - 128)), SIG$(kill -l $(($1 - 128)) 2>/dev/null || echo '?'))"
  else
    echo "status $1 (no signal)"
  fi
}

# The program's state: ended (status and signal; it is reaped here), or running with or
# without the window the script last found, and the windows it has now. A program whose
# window is gone is given 5 s to end, so that the status of an end on its own is seen.
program_state() {
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    local now
    now=$(timeout 5 xdotool search --all --pid "$pid" --name "$title" 2>/dev/null | tr '\n' ' ')
    if [ -n "$window" ] && timeout 5 xwininfo -id "$window" >/dev/null 2>&1; then
      echo "the program (pid $pid) still runs; its window $window exists; its windows now: ${now:-none}"
      return 0
    fi
    echo "the program (pid $pid) still runs; its window ${window:-?} is gone; its windows now: ${now:-none}"
    wait_exit 5 || echo "the program still runs 5 s later"
    return 0
  fi
  wait "$pid"; status=$?
  echo "the program (pid $pid) has ended: $(describe_status "$status")"
  pid=
}

fail() {
  echo "FAIL: $*" >&2
  program_state >&2
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; } >&2; done
  exit 1
}

# The server picks a free display itself and names it once it accepts connections, so runs
# side by side or back to back never share one (xvfb-run -a can: it does not wait for the
# previous server to go). An X server resets when its last client leaves and refuses
# connections meanwhile; a desktop always has clients (the window manager at least), this
# one gets a client that stays, unless the caller holds it later itself (hold_x_server).
#   start_x_server SCREEN-SIZE [nohold]
start_x_server() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "$1x24" 3>"$work/display.txt" 2>"$work/xvfb.err" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display.txt" ] && break
    sleep 0.1
  done
  [ -s "$work/display.txt" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display.txt")" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  [ "${2:-}" = nohold ] || hold_x_server
}

# A window manager (openbox) on the server, once it has taken the screen (it names itself on
# the root window then); without one, windows have no frame and no window states.
start_window_manager() {
  openbox --sm-disable >"$work/openbox.out" 2>"$work/openbox.err" &
  wm_pid=$!
  for _ in $(seq 100); do
    timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "openbox did not take the screen within 10 s"
}

hold_x_server() {
  xprop -root -spy >/dev/null 2>"$work/holder.err" &
  holder_pid=$!
}

# Starts the program in the background: start NAME ARGS...
start() {
  local name=$1; shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$! window=
}

# Sets $window to the id of the program's visible window, waiting up to 20 s for it.
find_window() {
  local id
  for _ in $(seq 200); do
    id=$(timeout 5 xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { window=$id; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then fail "no window appeared within 20 s"; fi
  fail "the program ended before its window appeared"
}

# Waits up to $1 seconds for the program to end, sets $status and says how it ended.
wait_exit() {
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"; status=$?
  echo "the program (pid $pid) ended: $(describe_status "$status")"
  pid=
  return 0
}

# The program must have ended with status 0 (what ended it is named in the message).
expect_status_0() {
  [ "$status" -eq 0 ] || fail "$(describe_status "$status") after $1"
}

# Focuses the window (no window manager: the focus must be set) and types the keys as the
# keyboard does (XTEST), so that they reach the window with the focus. Never `key --window`:
# it addresses the release to the window too (by XSendEvent when the window does not hold
# the focus), and when the press of Esc has closed the window by then, the release fails with
# BadWindow and xdotool with it, although the program ended as it should.
keys() {
  timeout 10 xdotool windowfocus --sync "$window" || return 1
  timeout 10 xdotool key --clearmodifiers "$@"
}

# Runs until the output file holds the text: wait_output FILE TEXT SECONDS.
wait_output() {
  for _ in $(seq $(($3 * 10))); do
    grep -qF -- "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Differing pixels of two pictures, or a large number when they cannot be compared.
differences() {
  local n
  n=$(compare -metric AE -alpha off "$1" "$2" null: 2>&1) || true
  [[ $n =~ ^[0-9]+$ ]] && echo "$n" || echo 999999
}
