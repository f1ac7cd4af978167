#!/usr/bin/env bash
# Sets everything up and runs the main job against the embedded sandbox: builds
# only tolvex-demo and tolvex-sandbox, starts the sandbox on a free loopback
# port and signs in as a guest through the SDK. Arguments go to tolvex-demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build --target tolvex-demo --target tolvex-sandbox
source scripts/sandbox.sh

work=$(mktemp -d -t tolvex-run.XXXXXX)
trap 'stop_sandbox; rm -rf "$work"' EXIT
start_sandbox build/service/tolvex-sandbox "$work"
echo "tolvex-sandbox listening on $SANDBOX_URL"
write_settings "$work/settings.json" "$work/data"

# The desktop host mirrors the SDK's log on stderr; it is kept in a file here.
status=0
TOLVEX_SETTINGS="$work/settings.json" bash scripts/isolated-env.sh build/apps/tolvex-demo "$@" \
  2>"$work/demo.log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "tolvex-demo failed ($status); its log:" >&2
  cat "$work/demo.log" >&2
fi
exit "$status"
