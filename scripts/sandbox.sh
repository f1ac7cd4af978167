# Sourced: start_sandbox BINARY WORKDIR [OPTION...] starts tolvex-sandbox on a
# free loopback port (with the further options) and sets SANDBOX_URL and
# SANDBOX_PID; stop_sandbox stops it.
start_sandbox() {
  local binary=$1 work=$2
  shift 2
  mkfifo "$work/sandbox.out"
  "$binary" --port 0 --bind 127.0.0.1 --db "$work/sandbox.db" "$@" >"$work/sandbox.out" 2>"$work/sandbox.log" &
  SANDBOX_PID=$!
  local banner
  if ! read -r -t 10 banner <"$work/sandbox.out"; then
    echo "tolvex-sandbox did not start:" >&2
    cat "$work/sandbox.log" >&2
    return 1
  fi
  SANDBOX_URL=${banner##* }
  # Keep reading its output so that it never blocks on a full pipe.
  cat "$work/sandbox.out" >/dev/null &
}

stop_sandbox() {
  if [ -n "${SANDBOX_PID:-}" ]; then
    kill "$SANDBOX_PID" 2>/dev/null || true
    wait "$SANDBOX_PID" 2>/dev/null || true
    SANDBOX_PID=""
  fi
}

# write_settings FILE DATA_DIR [MEMBERS]: a settings file pointing the SDK at
# the sandbox, with further JSON members ("name": value, ...) when given. An
# empty DATA_DIR leaves the data folder to the SDK; SETTINGS_RESOURCES_DIR set
# empty leaves it the resources too (found from the library's place).
write_settings() {
  local resources=${SETTINGS_RESOURCES_DIR-$PWD/resources}
  {
    cat <<JSON
{
  "alphaBaseURL": "$SANDBOX_URL",
  "serviceBaseURL": "$SANDBOX_URL",
  "graphBaseURL": "$SANDBOX_URL/graph",
  "facebookBaseURL": "$SANDBOX_URL/dev/facebook",
  "googleBaseURL": "$SANDBOX_URL/dev/google",
  "externalIpURL": "$SANDBOX_URL/ip",
  "pushChannelURL": "$SANDBOX_URL/dev/push",
JSON
    [ -z "$resources" ] || echo "  \"resourcesDir\": \"$resources\","
    [ -z "$2" ] || echo "  \"dataDir\": \"$2\","
    [ -z "${3:-}" ] || echo "  $3,"
    echo '  "supportEmail": "support@example.test"'
    echo '}'
  } >"$1"
}
