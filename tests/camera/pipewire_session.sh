#!/usr/bin/env bash
# Runs a command beside a PipeWire daemon and session manager of its own: a private
# XDG_RUNTIME_DIR (so that tests side by side never share a daemon), a D-Bus session bus
# (wireplumber needs one), pipewire and wireplumber, and the command once the daemon answers
# and the session manager has joined it. Everything started here is stopped at the end, and the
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
pipewire >"$logs/pipewire.log" 2>&1 &
pipewire_pid=$!
wireplumber >"$logs/wireplumber.log" 2>&1 &
wireplumber_pid=$!
stop() {
  for p in $wireplumber_pid $pipewire_pid; do
    kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
  done
}
trap stop EXIT
# The daemon answers, and the session manager is its client (it links consumers to the camera).
for _ in $(seq 100); do
  if timeout 2 pw-cli info 0 >/dev/null 2>&1 &&
     timeout 2 pw-cli ls Client 2>/dev/null | grep -q 'application.name = "WirePlumber"'; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ -z "${ready:-}" ]; then
  echo "pipewire_session.sh: the daemon or the session manager did not start" >&2
  tail -n 20 "$logs"/*.log >&2
  exit 1
fi
QUORVIX_TEST_PIPEWIRE_PID=$pipewire_pid "$@"
status=$?
[ $status -eq 0 ] || tail -n 20 "$logs"/*.log >&2
exit $status
