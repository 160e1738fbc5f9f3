#!/usr/bin/env bash
# --wait in a real window (Xvfb): while the run waits for the virtual grabber to come back
# (it was unplugged and does not return), the window still answers its keys, and Esc ends the
# wait and the run with status 0.
#   wait_window_test.sh QUORVIX-EXE WORK-DIR
set -u
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/x_session.sh"

start_x_server 1280x1024
start quorvix "$program" 0 --sim=card,unplug=0.5 --wait
find_window
wait_output "$work/quorvix.err" "waiting for it to come back" 30 || fail "the run did not wait for the grabber"
sleep 0.5
keys Escape || fail "could not type Esc"
wait_exit 10 || fail "Esc did not end the wait within 10 s"
expect_status_0 "Esc during the wait"
echo "ok: Esc ended the wait for the grabber with status 0"
