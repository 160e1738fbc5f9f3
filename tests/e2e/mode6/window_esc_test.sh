#!/usr/bin/env bash
# Mode 6 in a real window (Xvfb): with both workers decoding, the arrow keys are read and
# Esc ends the run with status 0, no crash and no hang.
#   window_esc_test.sh QUORVIX-EXE WORK-DIR
set -u
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1

pid= xvfb_pid= holder_pid=
end() { if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then kill -9 "$1"; wait "$1" 2>/dev/null; fi; }
trap 'end "$pid"; end "$holder_pid"; end "$xvfb_pid"' EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; } >&2; done
  exit 1
}

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display.txt" 2>"$work/xvfb.err" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display.txt" ] && break; sleep 0.1; done
[ -s "$work/display.txt" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display.txt")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# Keeps the server from resetting between clients.
xprop -root -spy >/dev/null 2>&1 &
holder_pid=$!

"$program" 6 --sim=ball >"$work/quorvix.out" 2>"$work/quorvix.err" &
pid=$!
id=
for _ in $(seq 200); do
  id=$(timeout 5 xdotool search --onlyvisible --pid "$pid" --name 'Quorvix CVBS-Image-Grabber' 2>/dev/null | head -n 1)
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || fail "quorvix ended before its window appeared"
  sleep 0.1
done
[ -n "$id" ] || fail "no window within 20 s"
xwininfo -id "$id" | grep -q 'Width: 944' || fail "the mode 6 client area is not 944 wide"
xwininfo -id "$id" | grep -q 'Height: 573' || fail "the mode 6 client area is not 573 high"

# Two seconds of frames: past the start-up period, the workers are decoding.
sleep 2
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
xdotool key --window "$id" Left Right || fail "could not type the arrow keys"
sleep 0.5
xdotool key --window "$id" Escape || fail "could not type Esc"
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Esc did not end the run within 30 s"
wait "$pid"; status=$?; pid=
[ "$status" -eq 0 ] || fail "exit status $status after Esc"
grep -q 'USB_Idle' "$work/quorvix.out" || fail "no statistics report"
echo "ok: Esc ended mode 6 with status 0"
