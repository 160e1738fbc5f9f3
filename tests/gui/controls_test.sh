#!/usr/bin/env bash
# The picture settings' keys and the pause, through the quorvix program's real window on an X
# server of its own (Xvfb), typed as the keyboard does (XTEST):
#   controls_test.sh MODE QUORVIX-EXE WORK-DIR VECTORS-DIR
# A paced replay of the mode's vector is paused with Space at its start (the title says so;
# the stream time stands still: no statistics report comes), the settings' digit keys are
# typed while it is paused, Space resumes it; at its end the title says so, the run's
# --snapshot equals, pixel for pixel, the picture of a run started with the values (the
# vector's own picture where it was made with them), and standard error holds the command line
# that starts that run. In mode 3 the video of the paused run has the frames, at the same
# times, of a run that never paused: its stamps are stream time. A pause that comes too late
# for a picture time after it (a slow machine) is tried again.
# Every wait is bounded; the script never outlives its time-outs.
set -u
mode=$1 program=$2 work=$3 vectors=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/x_session.sh"

# MODE: the vector, the values, the keys from the defaults (0 230 100) to them, the latest
# stream time in seconds the pause may come at, whether the vector's picture is the values'.
case $mode in
  1) vector=v-mode1 values="10 200 120" typed="2 2 3 3 3 6 6" latest=0.9 golden=1 ;;
  3) vector=v-mode3 values="-20 300 80" typed="1 1 1 1 4 4 4 4 4 4 4 5 5" latest=0.9 golden=1 ;;
  6) vector=v-mode6 values="10 200 120" typed="2 2 3 3 3 6 6" latest=2.5 golden= ;;
  *) echo "no case for mode $mode" >&2; exit 1 ;;
esac
options=("--replay=$vectors/$vector.qvx")
[ "$mode" = 6 ] && options+=(--deterministic)

title_now() { timeout 5 xdotool getwindowname "$window" 2>/dev/null; }
# Waits up to 10 s for the title to end in $1 (or, with "", to end in the mode's bracket).
wait_title() {
  for _ in $(seq 100); do
    if [ -n "$1" ]; then [[ $(title_now) == *" — $1" ]] && return 0
    else [[ $(title_now) == *"]" ]] && return 0; fi
    sleep 0.1
  done
  return 1
}
reports() { grep -c USB_Idle "$work/quorvix.out"; }

start_x_server 1280x1024
paused=
for attempt in 1 2 3; do
  step "mode $mode: Space pauses the replay at its start (attempt $attempt)"
  args=("$mode" "${options[@]}" "--snapshot=$work/live.png")
  [ "$mode" = 3 ] && args+=("--video=$work/live.mkv")
  started=$(date +%s.%N)
  start quorvix "$program" "${args[@]}"
  find_window
  keys space || fail "could not type Space"
  wait_title paused || fail "the title '$(title_now)' does not say the replay is paused"
  # A paced replay's stream time is never ahead of the wall clock since the start.
  if awk -v s="$started" -v n="$(date +%s.%N)" -v l="$latest" 'BEGIN {exit !(n - s <= l)}'; then
    paused=1
    break
  fi
  echo "the pause came later than ${latest} s after the start; again"
  stop "$pid"; pid=
done
[ -n "$paused" ] || fail "the pause never came within ${latest} s of the start"

step "mode $mode: paused, the stream time stands still and the window takes the settings' keys"
before=$(reports)
sleep 1
[ "$(reports)" = "$before" ] || fail "a statistics report came while paused"
[[ $(title_now) == *" — paused" ]] || fail "the title no longer says paused: $(title_now)"
# shellcheck disable=SC2086
keys $typed || fail "could not type the settings' keys"
keys space || fail "could not type Space"
wait_title "" || fail "the title '$(title_now)' still says paused after the second Space"

step "mode $mode: at the end the title says so; the snapshot is the picture of a run started with $values"
wait_output "$work/quorvix.out" "End of stream." 30 || fail "the replay did not reach its end within 30 s"
wait_title "replay ended" || fail "the title '$(title_now)' does not say the replay ended"
keys Escape || fail "could not type Esc"
wait_exit 10 || fail "Esc did not end the run"
expect_status_0 Esc
# shellcheck disable=SC2086
reference=("$mode" $values "${options[@]}" --unpaced --headless "--snapshot=$work/started.png")
[ "$mode" = 3 ] && reference+=("--video=$work/started.mkv")
"$program" "${reference[@]}" >"$work/started.out" 2>"$work/started.err" || fail "the run started with $values failed"
[ "$(differences "$work/live.png" "$work/started.png")" = 0 ] ||
  fail "the picture after the keys differs from the run started with $values in $(differences "$work/live.png" "$work/started.png") pixels"
echo "the picture after the keys equals the run started with $values, pixel for pixel"
if [ -n "$golden" ]; then
  [ "$(differences "$work/live.png" "$vectors/$vector.png")" = 0 ] || fail "the picture is not $vector.png"
  echo "and $vector.png, which was made with $values"
fi
repeat="quorvix: to start with these picture settings: quorvix $mode $values ${options[*]} --snapshot=$work/live.png"
[ "$mode" = 3 ] && repeat+=" --video=$work/live.mkv"
grep -qxF -- "$repeat" "$work/quorvix.err" || fail "standard error lacks '$repeat'"
if [ "$mode" = 3 ]; then
  stamps() { timeout 30 ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$1" | tr '\n' ' '; }
  paused_stamps=$(stamps "$work/live.mkv") unpaused_stamps=$(stamps "$work/started.mkv")
  [ -n "$unpaused_stamps" ] && [ "$paused_stamps" = "$unpaused_stamps" ] ||
    fail "the paused run's frames are at $paused_stamps, the unpaused run's at $unpaused_stamps"
  echo "both videos hold $(wc -w <<<"$paused_stamps") frames at the same times, the last at $(awk '{print $NF}' <<<"$paused_stamps") s: the pause is not in the stream time"
fi
echo "PASS"
