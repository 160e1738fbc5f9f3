#!/usr/bin/env bash
# Runs a command beside a PipeWire daemon and session manager of its own: a private
# XDG_RUNTIME_DIR (so that tests side by side never share a daemon), a D-Bus session bus
# (wireplumber needs one), pipewire, then wireplumber once the daemon answers, and the command
# once the session manager has joined it. Everything started here is stopped at the end, and the
# command's exit status is the script's. The command finds the daemon's process id in
# QUORVIX_TEST_PIPEWIRE_PID (to kill it mid-run) and the runtime folder in XDG_RUNTIME_DIR.
#   pipewire_session.sh COMMAND [ARGS...]
set -u
if [ "${1:-}" != --inside ]; then
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/quorvix-pipewire.XXXXXX") || exit 1
  chmod 700 "$runtime"
  # Nothing of the caller's session may lead the clients elsewhere.
  unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_SERVER DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$0" --inside "$@"
  status=$?
  rm -rf "$runtime"
  exit $status
fi
shift
logs=$XDG_RUNTIME_DIR
pipewire_pid= wireplumber_pid=
stop() {
  for p in $wireplumber_pid $pipewire_pid; do
    kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
  done
}
trap stop EXIT
fail() {
  echo "pipewire_session.sh: $1" >&2
  tail -n 20 "$logs"/*.log >&2
  exit 1
}
# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
answers() { timeout 2 pw-cli info 0 >/dev/null 2>&1; }
# The session manager is the daemon's client (it links consumers to the camera); it gives up at
# once when the daemon is not there yet, so it starts once the daemon answers.
joined() { timeout 2 pw-cli ls Client 2>/dev/null | grep -q 'application.name = "WirePlumber"'; }
pipewire >"$logs/pipewire.log" 2>&1 &
pipewire_pid=$!
wait_for 10 answers || fail "the daemon did not answer within 10 s"
wireplumber >"$logs/wireplumber.log" 2>&1 &
wireplumber_pid=$!
wait_for 10 joined || fail "the session manager did not join the daemon within 10 s"
QUORVIX_TEST_PIPEWIRE_PID=$pipewire_pid "$@"
status=$?
[ $status -eq 0 ] || tail -n 20 "$logs"/*.log >&2
exit $status
