#!/usr/bin/env bash
# Inside a private D-Bus session: starts an unlocked Secret Service (the
# keyring's password is a throwaway of this session, never a user's), then
# runs the command.
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi
printf '%s' "tolvex-test-$$" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
gnome-keyring-daemon --start --components=secrets >/dev/null
export TOLVEX_REQUIRE_SECRET_SERVICE=1
"$@"
