#!/usr/bin/env bash
# Real-window checks on an X server of its own (Xvfb): keys, clipboard, screenshot and the
# close request, against a program that shows its picture through the display backend.
#   window_test.sh picture SHOW-PICTURE-EXE SEND-CLOSE-EXE WORK-DIR
#   window_test.sh quorvix QUORVIX-EXE SEND-CLOSE-EXE WORK-DIR STREAM.qvx
# Every wait is bounded; the script never outlives its time-outs.
set -u
what=$1 program=$2 send_close=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/x_session.sh"

close_request_ends() {
  "$send_close" "$window" || fail "could not send the close request"
  wait_exit 10 || fail "the close request did not end the program"
  expect_status_0 "the close request"
}

picture_checks() {
  step "picture window: opens on a server with no other client"
  # Nothing else touches the server until the window is open: the program is its only
  # client, as at the start of a bare X server.
  start_x_server 2048x1024 nohold
  start show "$program" "$work/picture.png"
  wait_output "$work/show.out" "window open" 20 || fail "the program did not open its window within 20 s"
  hold_x_server
  find_window

  step "picture window: Ctrl-C puts the picture on the clipboard"
  keys ctrl+c || fail "could not type Ctrl-C"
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
    timeout 10 import -window "$window" "$work/screen.png" 2>/dev/null &&
      [ "$(differences "$work/screen.png" "$work/stretched.png")" = 0 ] && { shown=1; break; }
    sleep 0.1
  done
  [ -n "$shown" ] || fail "the window does not show the stretched picture"

  step "picture window: Esc ends the program with status 0"
  keys Escape || fail "could not type Esc"
  wait_exit 10 || fail "Esc did not end the program"
  expect_status_0 Esc

  step "picture window: the window manager's close request ends the program with status 0"
  start show "$program" "$work/picture.png"
  find_window
  close_request_ends
}

# The replay runs in real time, so the window stays long enough for the keys; a run that
# reaches the end of the stream first (a very slow machine) is tried again.
quorvix_checks() {
  local stream=$1
  start_x_server 2048x1024
  step "quorvix replay window: Ctrl-C copies, Esc ends the run with status 0 and closes its video"
  local ended=
  for attempt in 1 2 3; do
    start quorvix "$program" 0 "--replay=$stream" "--video=$work/esc.mp4"
    find_window
    keys ctrl+c || fail "could not type Ctrl-C"
    wait_output "$work/quorvix.out" "(Clipboard-Copy done)" 10 || fail "no clipboard message"
    keys Escape || fail "could not type Esc"
    wait_exit 30 || fail "Esc did not end the run"
    expect_status_0 Esc
    grep -qE "^quorvix: video .*esc.mp4: [1-9][0-9]* frames written, [0-9]+ dropped$" "$work/quorvix.err" ||
      fail "no video summary after Esc"
    timeout 30 ffprobe -v error "$work/esc.mp4" || fail "ffprobe cannot read the video ended by Esc"
    grep -qF "End of stream." "$work/quorvix.out" || { ended=1; break; }
    echo "attempt $attempt reached the end of the stream before Esc; again"
  done
  [ -n "$ended" ] || fail "Esc never ended the run before the end of the stream"

  step "quorvix replay window: the close request ends the run with status 0"
  start quorvix "$program" 0 "--replay=$stream"
  find_window
  close_request_ends

  step "quorvix replay window: stays open with the last picture after the end of the stream; Esc ends it with status 0"
  start quorvix "$program" 0 "--replay=$stream" --unpaced "--snapshot=$work/last.png"
  find_window
  wait_output "$work/quorvix.out" "End of stream." 60 || fail "the replay did not reach its end"
  # Saved after the end of the stream is reported: encoded, written, then renamed into place.
  for _ in $(seq 50); do [ -s "$work/last.png" ] && break; sleep 0.1; done
  [ -s "$work/last.png" ] || fail "no snapshot at the end of the stream"
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "the program ended at the end of the stream"
  timeout 5 xdotool search --all --onlyvisible --pid "$pid" --name "$title" >/dev/null ||
    fail "the window closed at the end of the stream"
  keys Escape || fail "could not type Esc"
  wait_exit 10 || fail "Esc did not end the program after the end of the stream"
  expect_status_0 "Esc at the end of the stream"

  step "quorvix replay window: SIGTERM after the end of the stream ends it with status 143"
  start quorvix "$program" 0 "--replay=$stream" --unpaced
  find_window
  wait_output "$work/quorvix.out" "End of stream." 60 || fail "the replay did not reach its end"
  kill -TERM "$pid"
  wait_exit 10 || fail "SIGTERM did not end the program after the end of the stream"
  [ "$status" -eq 143 ] || fail "$(describe_status "$status") after SIGTERM, not 143"

  step "quorvix replay window: the replay's --video is whole while the window stays at the end"
  start quorvix "$program" 0 "--replay=$stream" --unpaced "--video=$work/replay.mkv"
  find_window
  wait_output "$work/quorvix.err" "frames written" 60 || fail "no video summary at the end of the replay"
  kill -0 "$pid" 2>/dev/null || fail "the window did not stay at the end of the replay"
  local written read
  written=$(sed -n 's/^quorvix: video .*: \([0-9]*\) frames written, 0 dropped$/\1/p' "$work/quorvix.err")
  read=$(timeout 30 ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$work/replay.mkv") || fail "ffprobe cannot read the video"
  [[ -n $written && $read == "$written" ]] || fail "the video holds $read frames, the run wrote '$written'"
  close_request_ends
  [ "$(grep -c "frames written" "$work/quorvix.err")" = 1 ] || fail "the window's presents added to the video"

  step "./run's way of running, with a display that opens: a window, which Esc ends with status 0"
  start run "$(dirname "$0")/../../scripts/run-virtual" "$program"
  find_window
  keys Escape || fail "could not type Esc"
  wait_exit 30 || fail "Esc did not end the run"
  expect_status_0 Esc
}

case $what in
  picture) picture_checks ;;
  quorvix) quorvix_checks "$5" ;;
  *) fail "unknown check $what" ;;
esac
echo "PASS"
