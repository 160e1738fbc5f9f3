#!/usr/bin/env bash
# --camera beside a real window (Xvfb): the virtual grabber in mode 6 in a window, a consumer of
# the camera reading frames meanwhile, Esc ending the run; the consumer got frames, the run ends
# with status 0, its summary line and the snapshot. Run under pipewire_session.sh.
#   camera_window_test.sh QUORVIX-EXE CONSUMER-EXE WORK-DIR
set -u
program=$1 consumer=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/../gui/x_session.sh"

start_x_server 1280x1024
start quorvix "$program" 6 --sim=ball --camera --snapshot="$work/end.png"
find_window
wait_output "$work/quorvix.err" "published (PipeWire node" 10 || fail "the camera was not published"

step "a consumer reads 25 frames while the window shows the run"
timeout 20 "$consumer" --target="Quorvix PAL grabber" --format=BGRx --frames=25 >"$work/consumer.out" 2>"$work/consumer.err" ||
  fail "the consumer failed"
grep -qx 'frames 25' "$work/consumer.out" || fail "the consumer did not get 25 frames"
grep -qx 'format BGRx 472x573 64:39' "$work/consumer.out" || fail "the consumer got another format"

step "Esc ends the run with status 0, the summary line and the snapshot"
keys Escape || fail "could not type Esc"
wait_exit 10 || fail "Esc did not end the program"
expect_status_0 Esc
grep -qE '^quorvix: camera "Quorvix PAL grabber": [0-9]+ frames sent, [0-9]+ dropped$' "$work/quorvix.err" ||
  fail "no summary line"
[ -s "$work/end.png" ] || fail "no snapshot"
echo "camera beside the window: all as expected"
