#!/usr/bin/env bash
# Real-window checks on an X server of its own (Xvfb): keys, clipboard, screenshot and the
# close request, against a program that shows its picture through the display backend.
#   window_test.sh picture SHOW-PICTURE-EXE SEND-CLOSE-EXE WORK-DIR
#   window_test.sh quorvix QUORVIX-EXE SEND-CLOSE-EXE WORK-DIR STREAM.qvx
# Every wait is bounded; the script never outlives its time-outs.
set -u
what=$1 program=$2 send_close=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1

pid= xvfb_pid= holder_pid=
stop() { if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then kill -9 "$1"; wait "$1" 2>/dev/null; fi; }
cleanup() { stop "$pid"; pid=; stop "$holder_pid"; stop "$xvfb_pid"; }
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; } >&2; done
  exit 1
}
step() { echo "--- $*"; }

# The server picks a free display itself and names it once it accepts connections, so runs
# side by side or back to back never share one (xvfb-run -a can: it does not wait for the
# previous server to go).
start_x_server() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 2048x1024x24 3>"$work/display.txt" 2>"$work/xvfb.err" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display.txt" ] && break
    sleep 0.1
  done
  [ -s "$work/display.txt" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display.txt")" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}

# An X server resets when its last client leaves and refuses connections meanwhile. A desktop
# always has clients (the window manager at least); this one gets a client that stays.
hold_x_server() {
  xprop -root -spy >/dev/null 2>"$work/holder.err" &
  holder_pid=$!
}

# Starts the program in the background: start NAME ARGS...
start() {
  local name=$1; shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
}

# The id of the program's visible window, waiting up to 20 s for it to appear.
window_id() {
  local id
  for _ in $(seq 200); do
    id=$(timeout 5 xdotool search --onlyvisible --pid "$pid" --name 'Quorvix CVBS-Image-Grabber' 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

no_window() {
  if kill -0 "$pid" 2>/dev/null; then fail "no window appeared within 20 s"; fi
  wait "$pid"; fail "the program ended with status $? before its window appeared"
}

# Waits up to $1 seconds for the program to end and sets $status.
wait_exit() {
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"; status=$?; pid=
  return 0
}

# Focuses the window (no window manager: the focus must be set) and types the keys.
keys() {
  local id=$1; shift
  timeout 10 xdotool windowfocus --sync "$id" || return 1
  timeout 10 xdotool key --clearmodifiers "$@"
}

# Differing pixels of two pictures, or a large number when they cannot be compared.
differences() {
  local n
  n=$(compare -metric AE -alpha off "$1" "$2" null: 2>&1) || true
  [[ $n =~ ^[0-9]+$ ]] && echo "$n" || echo 999999
}

# Runs until the output file holds the text: wait_output FILE TEXT SECONDS.
wait_output() {
  for _ in $(seq $(($3 * 10))); do
    grep -qF -- "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

close_request_ends() {
  local id=$1
  "$send_close" "$id" || fail "could not send the close request"
  wait_exit 10 || fail "the close request did not end the program"
  [ "$status" -eq 0 ] || fail "exit status $status after the close request"
}

picture_checks() {
  step "picture window: opens on a server with no other client"
  # Nothing else touches the server until the window is open: the program is its only
  # client, as at the start of a bare X server.
  start show "$program" "$work/picture.png"
  wait_output "$work/show.out" "window open" 20 || no_window
  hold_x_server
  local id
  id=$(window_id) || no_window

  step "picture window: Ctrl-C puts the picture on the clipboard"
  keys "$id" ctrl+c || fail "could not type Ctrl-C"
  wait_output "$work/show.out" "(Clipboard-Copy done)" 10 || fail "no clipboard message"
  timeout 10 xclip -selection clipboard -t TARGETS -o >"$work/targets.txt" || fail "no clipboard targets"
  for type in image/png image/bmp; do grep -qx "$type" "$work/targets.txt" || fail "clipboard lacks $type"; done
  timeout 10 xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "no PNG on the clipboard"
  [ "$(differences "$work/clip.png" "$work/picture.png")" = 0 ] || fail "clipboard PNG differs from the picture"
  timeout 10 xclip -selection clipboard -t image/bmp -o >"$work/clip.bmp" || fail "no BMP on the clipboard"
  [ "$(differences "$work/clip.bmp" "$work/picture.png")" = 0 ] || fail "clipboard BMP differs from the picture"

  step "picture window: the screen shows the picture stretched 2x horizontally"
  convert "$work/picture.png" -scale 200%x100% "$work/stretched.png" || fail "convert failed"
  local shown=
  for _ in $(seq 50); do
    timeout 10 import -window "$id" "$work/screen.png" 2>/dev/null &&
      [ "$(differences "$work/screen.png" "$work/stretched.png")" = 0 ] && { shown=1; break; }
    sleep 0.1
  done
  [ -n "$shown" ] || fail "the window does not show the stretched picture"

  step "picture window: Esc ends the program with status 0"
  keys "$id" Escape || fail "could not type Esc"
  wait_exit 10 || fail "Esc did not end the program"
  [ "$status" -eq 0 ] || fail "exit status $status after Esc"

  step "picture window: the window manager's close request ends the program with status 0"
  start show "$program" "$work/picture.png"
  id=$(window_id) || no_window
  close_request_ends "$id"
}

# The replay runs in real time, so the window stays long enough for the keys; a run that
# reaches the end of the stream first (a very slow machine) is tried again.
quorvix_checks() {
  local stream=$1 id
  hold_x_server
  step "quorvix replay window: Ctrl-C copies, Esc ends the run with status 0"
  local ended=
  for attempt in 1 2 3; do
    start quorvix "$program" 0 "--replay=$stream"
    id=$(window_id) || no_window
    keys "$id" ctrl+c || fail "could not type Ctrl-C"
    wait_output "$work/quorvix.out" "(Clipboard-Copy done)" 10 || fail "no clipboard message"
    keys "$id" Escape || fail "could not type Esc"
    wait_exit 30 || fail "Esc did not end the run"
    [ "$status" -eq 0 ] || fail "exit status $status after Esc"
    grep -qF "End of stream." "$work/quorvix.out" || { ended=1; break; }
    echo "attempt $attempt reached the end of the stream before Esc; again"
  done
  [ -n "$ended" ] || fail "Esc never ended the run before the end of the stream"

  step "quorvix replay window: the close request ends the run with status 0"
  start quorvix "$program" 0 "--replay=$stream"
  id=$(window_id) || no_window
  close_request_ends "$id"

  step "quorvix replay window: stays open with the last picture after the end of the stream; Esc ends it with status 0"
  start quorvix "$program" 0 "--replay=$stream" --unpaced "--snapshot=$work/last.png"
  id=$(window_id) || no_window
  wait_output "$work/quorvix.out" "End of stream." 60 || fail "the replay did not reach its end"
  [ -s "$work/last.png" ] || fail "no snapshot at the end of the stream"
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "the program ended at the end of the stream"
  timeout 5 xdotool search --onlyvisible --pid "$pid" --name 'Quorvix CVBS-Image-Grabber' >/dev/null ||
    fail "the window closed at the end of the stream"
  keys "$id" Escape || fail "could not type Esc"
  wait_exit 10 || fail "Esc did not end the program after the end of the stream"
  [ "$status" -eq 0 ] || fail "exit status $status after Esc at the end of the stream"

  step "quorvix replay window: SIGTERM after the end of the stream ends it with status 143"
  start quorvix "$program" 0 "--replay=$stream" --unpaced
  id=$(window_id) || no_window
  wait_output "$work/quorvix.out" "End of stream." 60 || fail "the replay did not reach its end"
  kill -TERM "$pid"
  wait_exit 10 || fail "SIGTERM did not end the program after the end of the stream"
  [ "$status" -eq 143 ] || fail "exit status $status after SIGTERM"

  step "./run's way of running, with a display that opens: a window, which Esc ends with status 0"
  start run "$(dirname "$0")/../../scripts/run-virtual" "$program"
  id=$(window_id) || no_window
  keys "$id" Escape || fail "could not type Esc"
  wait_exit 30 || fail "Esc did not end the run"
  [ "$status" -eq 0 ] || fail "exit status $status after Esc"
}

start_x_server
case $what in
  picture) picture_checks ;;
  quorvix) quorvix_checks "$5" ;;
  *) fail "unknown check $what" ;;
esac
echo "PASS"
