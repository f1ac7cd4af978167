#!/usr/bin/env bash
# Runs a command with an unlocked Secret Service (the keyring's password is a
# throwaway of this session, never a user's) on a private D-Bus session bus,
# unless the caller gives one. What the bus and the keyring say goes to a log
# in the runtime folder, so the output is the command's own; both end when
# the command does (the keyring leaves with its bus).
set -euo pipefail
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  log="$XDG_RUNTIME_DIR/tolvex-session.log"
else
  log=/dev/null
fi
fail() {
  echo "with-keyring.sh: $1" >&2
  if [ -f "$log" ]; then cat "$log" >&2; fi
  exit 1
}
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  if ! { read -r DBUS_SESSION_BUS_ADDRESS && read -r bus_pid; } < \
    <(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>>"$log"); then
    fail "the session bus did not start"
  fi
  export DBUS_SESSION_BUS_ADDRESS
  trap 'kill "$bus_pid" 2>/dev/null || true' EXIT
fi
printf '%s' "tolvex-test-$$" |
  gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>>"$log" ||
  fail "the keyring did not start"
gnome-keyring-daemon --start --components=secrets >/dev/null 2>>"$log" || fail "the Secret Service did not start"
export TOLVEX_REQUIRE_SECRET_SERVICE=1
"$@"
