#!/usr/bin/env bash
# The view at the picture's true shape and the viewing keys, through the quorvix program on an
# X server of its own (Xvfb, a 1366 x 768 laptop screen) under a window manager (openbox):
#   viewing_test.sh shape QUORVIX-EXE MEASURE-CIRCLE-EXE WORK-DIR
#     --aspect on the virtual grabber's card: the window fits the screen, the card's circle is
#     round on a screenshot, a window made 800 x 300 shows the whole picture letterboxed, A
#     switches to the mode's own view and back, F is full screen as the window manager knows it
#     (letterboxed too), I draws the status line over the window only,
#     Q ends the run with status 0
#   viewing_test.sh small-screen QUORVIX-EXE MEASURE-CIRCLE-EXE WORK-DIR
#     --aspect on a screen lower than the picture: the window is fitted to it with its frame
#   viewing_test.sh replay QUORVIX-EXE MEASURE-CIRCLE-EXE WORK-DIR STREAM.qvx
#     on a finished replay whose window stays: S saves a file equal to the run's --snapshot,
#     the clipboard copy with the status line shown equals it too; with --snapshot-shape=4:3
#     both are 768 x 576
# Every wait is bounded; the script never outlives its time-outs.
set -u
what=$1 program=$2 measure=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/x_session.sh"

# The window's client area as the X server has it: "WIDTH HEIGHT X Y" (X, Y on the screen).
client_geometry() {
  timeout 5 xwininfo -id "$window" | awk '
    /Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print w, h, x, y}'
}

# Waits up to 10 s for the client area to be WIDTH x HEIGHT.
wait_size() {
  for _ in $(seq 100); do
    read -r w h _ < <(client_geometry)
    [ "$w $h" = "$1 $2" ] && return 0
    sleep 0.1
  done
  return 1
}

# What the window shows now, after the repaint of what came before: screenshot FILE.
screenshot() {
  sleep 0.5
  timeout 10 import -window "$window" "$1" 2>/dev/null || fail "could not take a screenshot of the window"
}

# The picture as the program holds it, through its clipboard copy: copy_picture FILE.
copy_picture() {
  local said
  said=$(grep -cF "(Clipboard-Copy done)" "$work/quorvix.out")
  keys ctrl+c || fail "could not type Ctrl-C"
  for _ in $(seq 100); do
    [ "$(grep -cF "(Clipboard-Copy done)" "$work/quorvix.out")" -gt "$said" ] && break
    sleep 0.1
  done
  [ "$(grep -cF "(Clipboard-Copy done)" "$work/quorvix.out")" -gt "$said" ] || fail "no clipboard message"
  timeout 10 xclip -selection clipboard -t image/png -o >"$1" || fail "no PNG on the clipboard"
}

# Fails unless the circle measured on the image is round within 2 %; says what it measured.
expect_round() {
  local size
  size=$("$measure" "$1") || fail "no circle measured on $1"
  echo "circle on $(basename "$1"): $size"
  awk -v s="$size" 'BEGIN {split(s, v, " "); d = v[1] - v[2]; if (d < 0) d = -d;
                           m = v[1] > v[2] ? v[1] : v[2]; exit !(d <= 0.02 * m)}' ||
    fail "the circle on $(basename "$1") is not round: width x height $size"
}

# Where two pictures of one size differ by more than 10 % in a channel: "WxH+X+Y", or none.
changed_area() {
  local area
  area=$(convert "$1" "$2" -compose difference -composite -threshold 10% -format '%@' info: 2>/dev/null)
  [ "$(convert "$1" "$2" -compose difference -composite -threshold 10% -format '%[max]' info: 2>/dev/null)" = 0 ] &&
    area=none
  echo "${area:-unknown}"
}

# The largest value of any channel in a part of an image (0: all black): max_in IMAGE GEOMETRY.
max_in() { convert "$1" -crop "$2" +repage -format '%[max]' info: 2>/dev/null || echo unknown; }

# A report comes after each second of stream: at the third, mode 0's picture (2.56 s of
# lines) is whole.
wait_whole_picture() {
  for _ in $(seq 300); do
    [ "$(grep -c USB_Idle "$work/quorvix.out")" -ge 3 ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "no third statistics report within 30 s"
}

# Fails unless the window with its frame is on a screen WIDTH x HEIGHT.
expect_on_screen() {
  local w h x y left right top bottom
  read -r w h x y < <(client_geometry)
  read -r left right top bottom < <(timeout 5 xprop -id "$window" _NET_FRAME_EXTENTS | tr -dc '0-9 ,\n' | tr ',' ' ')
  echo "client ${w}x${h} at $x,$y; frame left $left right $right top $top bottom $bottom"
  [ -n "$bottom" ] || fail "openbox gave the window no frame extents"
  [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] && [ $((x + w + right)) -le "$1" ] &&
    [ $((y + h + bottom)) -le "$2" ] || fail "the window with its frame runs off the $1 x $2 screen"
}

# A screen lower than the picture: the window is made smaller, at the picture's shape, to fit
# with its frame.
small_screen_checks() {
  start_x_server 1024x500
  start_window_manager
  step "--aspect on a 1024 x 500 screen: the window made smaller to fit with its frame"
  start quorvix "$program" 0 --sim --aspect
  find_window
  # The frame is known once the window is shown; the window is fitted again then.
  local w h fitted=
  for _ in $(seq 100); do
    read -r w h _ < <(client_geometry)
    [ "$h" -lt 500 ] && { fitted=1; break; }
    sleep 0.1
  done
  [ -n "$fitted" ] || fail "the client area is still $(client_geometry)"
  sleep 0.5
  expect_on_screen 1024 500
  read -r w h _ < <(client_geometry)
  # Mode 0's picture at its pixel aspect: 1888 x 16 : 576 x 39, to within a pixel of height.
  awk -v w="$w" -v h="$h" 'BEGIN {d = w * 22464 / 30208 - h; exit !(d < 1 && d > -1)}' ||
    fail "the fitted client area ${w}x${h} is not the picture's shape"
  keys Escape || fail "could not type Esc"
  wait_exit 10 || fail "Esc did not end the run"
  expect_status_0 Esc
}

shape_checks() {
  start_x_server 1366x768
  start_window_manager

  step "--aspect: the window opens at the picture's true shape and fits a 1366 x 768 screen"
  start quorvix "$program" 0 --sim --aspect
  find_window
  wait_size 775 576 || fail "the client area is $(client_geometry), not 775 x 576"
  expect_on_screen 1366 768

  step "--aspect: the card's circle is round on the screen, an ellipse in the picture"
  wait_whole_picture
  screenshot "$work/true-shape.png"
  expect_round "$work/true-shape.png"
  copy_picture "$work/picture.png"
  local size
  size=$("$measure" "$work/picture.png") || fail "no circle measured on the picture"
  echo "circle in the 1888 x 576 picture: $size"
  awk -v s="$size" 'BEGIN {split(s, v, " "); exit !(v[1] > 2.3 * v[2])}' ||
    fail "the picture's circle, $size, is not the wide ellipse of mode 0's pixels"

  step "--aspect: a window made 800 x 300 shows the whole picture between black bars"
  timeout 10 xdotool windowsize "$window" 800 300 || fail "could not resize the window"
  wait_size 800 300 || fail "the client area is $(client_geometry), not 800 x 300"
  screenshot "$work/letterboxed.png"
  # 300 rows at the picture's shape are 403 wide: 198 columns of bar on the left, 199 right.
  [ "$(max_in "$work/letterboxed.png" 198x300+0+0)" = 0 ] || fail "the left bar is not black"
  [ "$(max_in "$work/letterboxed.png" 199x300+601+0)" = 0 ] || fail "the right bar is not black"
  convert "$work/picture.png" -resize '403x300!' "$work/picture-small.png" || fail "convert failed"
  convert "$work/letterboxed.png" -crop 403x300+198+0 +repage "$work/letterboxed-picture.png" || fail "convert failed"
  local error
  error=$(compare -metric RMSE "$work/letterboxed-picture.png" "$work/picture-small.png" null: 2>&1 |
          sed -n 's/.*(\(.*\))/\1/p')
  echo "between the bars against the whole picture made 403 x 300: RMSE $error"
  awk -v e="${error:-1}" 'BEGIN {exit !(e < 0.1)}' || fail "between the bars is not the whole picture (RMSE ${error:-?})"
  expect_round "$work/letterboxed-picture.png"

  step "A: the picture as the mode shows it, its top left part in a smaller window, and back"
  keys a || fail "could not type A"
  screenshot "$work/mode-view.png"
  convert "$work/picture.png" -crop 800x300+0+0 +repage "$work/picture-top-left.png" || fail "convert failed"
  [ "$(changed_area "$work/mode-view.png" "$work/picture-top-left.png")" = none ] ||
    fail "after A the window does not show the picture's top left 800 x 300 at 1:1"
  keys A || fail "could not type shift+A"
  screenshot "$work/letterboxed-again.png"
  [ "$(max_in "$work/letterboxed-again.png" 198x300+0+0)" = 0 ] || fail "the second A did not bring the bars back"
  expect_round "$work/letterboxed-again.png"

  step "F: full screen as the window manager has it, the picture letterboxed in it, and back"
  keys f || fail "could not type F"
  local full=
  for _ in $(seq 100); do
    timeout 5 xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN && { full=1; break; }
    sleep 0.1
  done
  [ -n "$full" ] || fail "_NET_WM_STATE does not hold full screen after F"
  wait_size 1366 768 || fail "the full screen window is $(client_geometry), not 1366 x 768"
  screenshot "$work/full-screen.png"
  # 768 rows at the picture's shape are 1033 wide: 166 columns of bar on the left, 167 right.
  [ "$(max_in "$work/full-screen.png" 166x768+0+0)" = 0 ] && [ "$(max_in "$work/full-screen.png" 167x768+1199+0)" = 0 ] ||
    fail "full screen is not the picture between black bars"
  expect_round "$work/full-screen.png"
  keys F || fail "could not type shift+F"
  for _ in $(seq 100); do
    timeout 5 xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || { full=; break; }
    sleep 0.1
  done
  [ -z "$full" ] || fail "_NET_WM_STATE still holds full screen after the second F"
  wait_size 800 300 || fail "the window is $(client_geometry) after full screen, not 800 x 300 again"

  step "I: the status line over the top of the window only; the clipboard copy is still the picture"
  # The virtual grabber's picture is live: a few of its pixels move by a level from frame to
  # frame, so screens and copies are compared for what changed by more than 10 %.
  screenshot "$work/plain.png"
  keys i || fail "could not type I"
  screenshot "$work/status.png"
  local changed
  changed=$(changed_area "$work/plain.png" "$work/status.png")
  echo "the status line changed $changed"
  [[ $changed =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "I changed nothing on the screen"
  [ "${BASH_REMATCH[1]}" -gt 100 ] && [ "${BASH_REMATCH[2]}" -gt 25 ] && [ $((BASH_REMATCH[4] + BASH_REMATCH[2])) -le 60 ] ||
    fail "the status lines are not two lines of text at the top: $changed"
  copy_picture "$work/picture-with-status.png"
  [ "$(changed_area "$work/picture-with-status.png" "$work/picture.png")" = none ] ||
    fail "the clipboard copy with the status line shown is not the picture"
  keys I || fail "could not type shift+I"
  screenshot "$work/plain-again.png"
  [ "$(changed_area "$work/plain-again.png" "$work/plain.png")" = none ] || fail "the second I left the status line"

  step "Q ends the run with status 0"
  keys q || fail "could not type Q"
  wait_exit 10 || fail "Q did not end the run"
  expect_status_0 Q
}

replay_checks() {
  local stream=$1
  start_x_server 1366x768
  start_window_manager
  step "S on a finished replay: the file equals the run's --snapshot; the copy with I too"
  mkdir -p "$work/saved" && cd "$work/saved" || fail "no folder for the saved picture"
  start quorvix "$program" 0 "--replay=$stream" --unpaced "--snapshot=$work/snapshot.png" --aspect
  find_window
  wait_output "$work/quorvix.out" "End of stream." 30 || fail "the replay did not reach its end within 30 s"
  kill -0 "$pid" 2>/dev/null || fail "the window did not stay at the end of the replay"
  keys s || fail "could not type S"
  wait_output "$work/quorvix.out" "picture saved as" 10 || fail "S said no file name"
  local name
  name=$(sed -n 's/^quorvix: picture saved as //p' "$work/quorvix.out")
  echo "saved: $name"
  [[ $name =~ ^quorvix-[0-9]{8}-[0-9]{6}\.png$ ]] || fail "S saved under the name '$name'"
  [ "$(ls)" = "$name" ] || fail "the folder holds '$(ls | tr '\n' ' ')', not just $name"
  keys i || fail "could not type I"
  copy_picture "$work/copy-with-status.png"
  keys shift+q || fail "could not type shift+Q"
  wait_exit 10 || fail "Q did not end the finished replay"
  expect_status_0 Q
  cmp "$name" "$work/snapshot.png" || fail "$name is not the replay's --snapshot"
  [ "$(differences "$work/copy-with-status.png" "$work/snapshot.png")" = 0 ] ||
    fail "the clipboard copy with the status line shown is not the picture"

  step "S with --snapshot-shape=4:3: the file equals the run's --snapshot, 768 x 576"
  rm -f ./*.png
  start quorvix "$program" 0 "--replay=$stream" --unpaced "--snapshot=$work/four-three.png" --snapshot-shape=4:3
  find_window
  wait_output "$work/quorvix.out" "End of stream." 30 || fail "the replay did not reach its end within 30 s"
  keys s || fail "could not type S"
  wait_output "$work/quorvix.out" "picture saved as" 10 || fail "S said no file name"
  name=$(sed -n 's/^quorvix: picture saved as //p' "$work/quorvix.out")
  keys Escape || fail "could not type Esc"
  wait_exit 10 || fail "Esc did not end the finished replay"
  expect_status_0 Esc
  cmp "$name" "$work/four-three.png" || fail "$name is not the replay's 4:3 --snapshot"
  [ "$(identify -format '%wx%h' "$name")" = 768x576 ] || fail "$name is $(identify -format '%wx%h' "$name"), not 768x576"
  cd "$work" || exit 1
}

case $what in
  shape) shape_checks ;;
  small-screen) small_screen_checks ;;
  replay) replay_checks "$5" ;;
  *) fail "unknown check $what" ;;
esac
echo "PASS"
