#!/usr/bin/env bash
# Sets everything up and runs the main job against the embedded sandbox
# service: builds, starts tolvex-sandbox on a free loopback port, writes a
# settings file that points at it, and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build

work=$(mktemp -d -t tolvex-run.XXXXXX)
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/sandbox.out"
build/service/tolvex-sandbox --port 0 --bind 127.0.0.1 --db "$work/sandbox.db" \
  >"$work/sandbox.out" 2>"$work/sandbox.log" &
sandbox_pid=$!
read -r -t 10 banner <"$work/sandbox.out" || { echo "tolvex-sandbox did not start:" >&2; cat "$work/sandbox.log" >&2; exit 1; }
base_url=${banner##* }
echo "$banner"

cat >"$work/settings.json" <<JSON
{
  "alphaBaseURL": "$base_url",
  "serviceBaseURL": "$base_url",
  "graphBaseURL": "$base_url/graph",
  "facebookBaseURL": "$base_url/dev/facebook",
  "googleBaseURL": "$base_url/dev/google",
  "externalIpURL": "$base_url/ip",
  "supportEmail": "support@example.test",
  "resourcesDir": "$PWD/resources",
  "dataDir": "$work/data"
}
JSON

TOLVEX_SETTINGS="$work/settings.json" bash scripts/isolated-env.sh build/apps/tolvex-info "$@"
