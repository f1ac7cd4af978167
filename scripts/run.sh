#!/usr/bin/env bash
# Sets everything up and runs the main job: builds tolvex-sample and
# tolvex-sandbox, starts the sandbox with its default seed on a free loopback
# port (its store checking receipts with the sample's catalog), then runs the
# sample game against it. With a display (DISPLAY or WAYLAND_DISPLAY), in its
# window; otherwise headless, playing the walk-through and printing its
# summary (the whole output is kept in the build folder's sample-run.log). Exit status: the
# sample's, 1 when a step failed. Arguments go to tolvex-sample; --headless
# forces the walk-through. TOLVEX_BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TOLVEX_BUILD_DIR:-build}
bash scripts/build.sh "$build" --target tolvex-sample --target tolvex-sandbox
source scripts/sandbox.sh

work=$(mktemp -d -t tolvex-run.XXXXXX)
trap 'stop_sandbox; rm -rf "$work"' EXIT
receipt_key=sample-receipt-key
# A fresh key each run: only whoever reads it here can send this game a push.
push_key=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
start_sandbox "$build/service/tolvex-sandbox" "$work" \
  --store-receipt-key "$receipt_key" --store-catalog "$PWD/sample/store-catalog.json" \
  --push-sender-key "$push_key"
echo "tolvex-sandbox listening on $SANDBOX_URL"
echo "send a push: curl -X POST -H 'Content-Type: application/json' -H 'Authorization: Bearer $push_key'" \
  "-d '{\"userKey\": KEY, \"payload\": {\"linktype\": \"app\", \"linkurl\": \"game://shop\"}}' $SANDBOX_URL/dev/push"
write_settings "$work/settings.json" "$work/data" \
  "\"storeCatalog\": \"$PWD/sample/store-catalog.json\", \"storeReceiptKey\": \"$receipt_key\""

log="$build/sample-run.log"
forced=0
for argument in "$@"; do
  if [ "$argument" = "--headless" ]; then forced=1; fi
done

status=0
if [ "$forced" -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  # The private environment keeps the person's own home and bus out of it, but
  # not their display: its address and X authority go in by full path.
  display=()
  [ -n "${DISPLAY:-}" ] && display+=("DISPLAY=$DISPLAY" "XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}")
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    case $WAYLAND_DISPLAY in
      /*) display+=("WAYLAND_DISPLAY=$WAYLAND_DISPLAY") ;;
      *) display+=("WAYLAND_DISPLAY=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY") ;;
    esac
  fi
  echo "tolvex-sample opens its window; the SDK's log goes to $log"
  bash scripts/isolated-env.sh bash scripts/with-keyring.sh \
    env "${display[@]}" "$build/sample/tolvex-sample" --settings "$work/settings.json" "$@" 2>"$log" || status=$?
  exit "$status"
fi

# The walk-through's Facebook section signs in with a seeded user's token.
token=$(python3 scripts/sample-facebook-token.py "$SANDBOX_URL") || token=""
options=()
[ "$forced" -eq 1 ] || options+=(--headless)
[ -n "$token" ] && options+=(--var "FACEBOOK_TOKEN=$token")
echo "tolvex-sample plays its walk-through (about a minute)"
bash scripts/isolated-env.sh "$build/sample/tolvex-sample" --settings "$work/settings.json" "${options[@]}" "$@" \
  >"$log" 2>&1 || status=$?
if grep -q '^==== summary ====$' "$log"; then
  sed -n '/^==== summary ====$/,$p' "$log"
else
  tail -n 40 "$log"
fi
if [ "$status" -ne 0 ]; then
  echo "tolvex-sample ended with status $status; its whole output: $log" >&2
fi
exit "$status"
