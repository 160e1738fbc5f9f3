#!/usr/bin/env bash
# The window fits the screen in every mode, through the quorvix program on an X server of its
# own (Xvfb) under a window manager (openbox):
#   fit_test.sh WIDTHxHEIGHT QUORVIX-EXE MEASURE-CIRCLE-EXE WORK-DIR
# For each mode a finished replay of the virtual grabber's test card (recorded here, a picture
# time and a little more, without noise) whose window stays with its last picture, its title
# saying so: where the mode's client area with the window's frame fits the screen, the window has
# that area and the card's circle has the shape the mode's stretch gives it; where it does not,
# the window is at the picture's true shape, fitted to the screen, and the circle is round.
# Either way the window with its frame lies on the screen. Prints what it measured.
# Every wait is bounded; the script never outlives its time-outs.
set -u
screen=$1 program=$2 measure=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/x_session.sh"
read -r screen_w screen_h < <(tr 'x' ' ' <<<"$screen")

client_geometry() {
  timeout 5 xwininfo -id "$window" | awk '
    /Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print w, h, x, y}'
}

# Each mode's picture time and a little more, in seconds.
declare -A seconds=([0]=3 [1]=1.6 [2]=0.9 [3]=0.6 [4]=0.6 [5]=0.4 [6]=0.5)
# Each mode's picture, the client area it asks for and its pixels' shape (render/ModePictures.h).
declare -A modes=(
  [0]="1888 576 1888 576 16 39" [1]="944 576 944 576 32 39" [2]="944 573 944 573 32 39"
  [3]="944 573 944 573 32 39" [4]="472 573 472 573 64 39" [5]="472 573 472 573 64 39"
  [6]="472 573 944 573 64 39")

start_x_server "$screen"
start_window_manager
for mode in 0 1 2 3 4 5 6; do
  step "mode $mode on a $screen screen"
  stream=$work/card$mode.qvx
  "$program" "$mode" --sim --unpaced --headless "--duration=${seconds[$mode]}" "--record=$stream" \
    >"$work/record.out" 2>&1 || fail "could not record mode $mode's card"
  start quorvix "$program" "$mode" "--replay=$stream" --unpaced
  find_window
  wait_output "$work/quorvix.out" "End of stream." 30 || fail "the replay did not reach its end within 30 s"
  ended=
  for _ in $(seq 100); do
    timeout 5 xdotool getwindowname "$window" | grep -q ' — replay ended$' && { ended=1; break; }
    sleep 0.1
  done
  [ -n "$ended" ] || fail "the title '$(timeout 5 xdotool getwindowname "$window")' does not say the replay ended"
  sleep 0.5  # the fitting after the frame is known, and its repaint
  read -r w h x y < <(client_geometry)
  read -r left right top bottom < <(timeout 5 xprop -id "$window" _NET_FRAME_EXTENTS | tr -dc '0-9 ,\n' | tr ',' ' ')
  [ -n "${bottom:-}" ] || fail "openbox gave the window no frame extents"
  [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] && [ $((x + w + right)) -le "$screen_w" ] &&
    [ $((y + h + bottom)) -le "$screen_h" ] ||
    fail "mode $mode: the window ${w}x${h} at $x,$y with its frame ($left $right $top $bottom) runs off the screen"
  # What the window should be: "WIDTH HEIGHT VIEW" (VIEW: mode or true-shape).
  expected=$(awk -v m="${modes[$mode]}" -v sw="$screen_w" -v sh="$screen_h" -v l="$left" -v r="$right" \
                 -v t="$top" -v b="$bottom" '
    function rounded(n, d) { return int((2 * n + d) / (2 * d)) }
    BEGIN {
      split(m, v, " "); pw = v[1]; ph = v[2]; cw = v[3]; ch = v[4]; aw = v[5]; ah = v[6]
      avw = sw - l - r; avh = sh - t - b
      if (cw <= avw && ch <= avh) { print cw, ch, "mode"; exit }
      shw = pw * aw; shh = ph * ah; nw = rounded(shw, ah)
      if (nw <= avw && ph <= avh) { print nw, ph, "true-shape"; exit }
      if (avw * shh <= avh * shw) print avw, rounded(avw * shh, shw), "true-shape"
      else print rounded(avh * shw, shh), avh, "true-shape"
    }')
  read -r want_w want_h view <<<"$expected"
  [ "$w $h" = "$want_w $want_h" ] || fail "mode $mode: the client area is ${w}x${h}, not ${want_w}x${want_h} ($view)"
  timeout 10 import -window "$window" "$work/mode$mode.png" 2>/dev/null || fail "could not take a screenshot"
  size=$("$measure" "$work/mode$mode.png") || fail "mode $mode: no circle measured"
  # The circle's width over its height on the screen: 1 at the true shape; in the mode's view
  # the stretch over the pixels' shape.
  ratio=$(awk -v m="${modes[$mode]}" -v w="$w" -v h="$h" -v view="$view" 'BEGIN {
    split(m, v, " "); if (view != "mode") { print 1; exit }
    printf "%.4f", (w / v[1]) / (h / v[2]) * v[6] / v[5] }')
  echo "mode $mode on $screen: client ${w}x${h} at $x,$y ($view), frame left $left right $right top $top bottom $bottom; circle $size (width/height $ratio expected)"
  awk -v s="$size" -v want="$ratio" 'BEGIN {split(s, v, " "); d = v[1] / v[2] / want - 1; if (d < 0) d = -d; exit !(d <= 0.02)}' ||
    fail "mode $mode: the circle $size is not $ratio times as wide as high"
  keys Escape || fail "could not type Esc"
  wait_exit 10 || fail "Esc did not end the run"
  expect_status_0 Esc
done
echo "PASS"
