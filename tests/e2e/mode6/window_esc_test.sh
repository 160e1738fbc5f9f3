#!/usr/bin/env bash
# Mode 6 in a real window (Xvfb): with both workers decoding, the arrow keys are read and
# Esc ends the run with status 0, no crash and no hang.
#   window_esc_test.sh QUORVIX-EXE WORK-DIR
set -u
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/../../gui/x_session.sh"

start_x_server 1280x1024
start quorvix "$program" 6 --sim=ball
find_window
xwininfo -id "$window" | grep -q 'Width: 944' || fail "the mode 6 client area is not 944 wide"
xwininfo -id "$window" | grep -q 'Height: 573' || fail "the mode 6 client area is not 573 high"

# Two seconds of frames: past the start-up period, the workers are decoding.
sleep 2
keys Left Right || fail "could not type the arrow keys"
sleep 0.5
keys Escape || fail "could not type Esc"
wait_exit 30 || fail "Esc did not end the run within 30 s"
expect_status_0 Esc
grep -q 'USB_Idle' "$work/quorvix.out" || fail "no statistics report"
echo "ok: Esc ended mode 6 with status 0"
