#!/usr/bin/env bash
# ./run's choice of how to run (scripts/run-virtual): with no display, or a DISPLAY or
# WAYLAND_DISPLAY that cannot be opened, the run is headless, ends by itself after its 4 s
# with status 0 and leaves quorvix-snapshot.png; it never waits for a window.
#   run_fallback_test.sh SOURCE-DIR QUORVIX-EXE WORK-DIR
set -u
source_dir=$1 program=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

grep -q '^exec scripts/run-virtual build/app/quorvix "\$@"$' "$source_dir/run" || fail "./run does not end in scripts/run-virtual"

check() {
  local name=$1; shift
  local dir=$work/$name
  rm -rf "$dir" && mkdir -p "$dir" || fail "cannot make $dir"
  echo "--- $name"
  (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" \
    timeout 120 "$source_dir/scripts/run-virtual" "$program" >out.txt 2>err.txt)
  local status=$?
  [ "$status" -eq 0 ] || { cat "$dir/err.txt" >&2; fail "$name: status $status"; }
  [[ $(tail -n 1 "$dir/out.txt") == *"End of stream." ]] || fail "$name: the run did not end at its duration"
  grep -qx "quorvix: no display can be opened; running headless for 4 s of stream" "$dir/err.txt" ||
    fail "$name: no notice"
  file "$dir/quorvix-snapshot.png" | grep -q "PNG image data, 472 x 573" || fail "$name: no snapshot"
}

check no-display
check unreachable-x-server DISPLAY=:9876
check missing-wayland-socket WAYLAND_DISPLAY=no-such-socket XDG_RUNTIME_DIR="$work"
check offscreen-platform DISPLAY=:9876 QT_QPA_PLATFORM=offscreen
echo PASS
