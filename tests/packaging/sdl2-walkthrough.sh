#!/usr/bin/env bash
# Plays the SDL2 example as a person would, in the X display given by DISPLAY:
# signs in as a guest on the SDK's login screen, closes the banners of the
# placement "login", and buys the product on the store's payment sheet, all
# with pointer clicks on the SDK's own screens, drawn in their window over
# the game's. Each step waits for the SDK's message to the game.
#   sdl2-walkthrough.sh GAME SANDBOX_URL CATALOG RECEIPT_KEY PRODUCT WORKDIR
set -euo pipefail
game=$1 url=$2 catalog=$3 key=$4 product=$5 work=$6
out="$work/sdl2-game.out"

# Only the service, the store and the data folder: the resources are the installed SDK's own.
cat >"$work/sdl2-settings.json" <<JSON
{
  "alphaBaseURL": "$url", "serviceBaseURL": "$url", "graphBaseURL": "$url/graph",
  "facebookBaseURL": "$url/dev/facebook", "googleBaseURL": "$url/dev/google",
  "externalIpURL": "$url/ip", "pushChannelURL": "",
  "dataDir": "$work/sdl2-data", "storeCatalog": "$catalog", "storeReceiptKey": "$key"
}
JSON

: >"$out"
WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 TOLVEX_SETTINGS="$work/sdl2-settings.json" \
  "$game" "$product" >"$out" 2>"$work/sdl2-game.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

fail() {
  echo "sdl2 example: $1" >&2
  echo "--- its messages:" >&2; cat "$out" >&2
  echo "--- its log (last lines):" >&2; tail -n 30 "$work/sdl2-game.log" >&2
  exit 1
}
# waits SECONDS for a line of the game's output matching PATTERN
wait_for() {
  local deadline=$((SECONDS + $2))
  until grep -q "$1" "$out"; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before \"$1\""
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
# the SDK's screens window, once it shows
screens_window() { xdotool search --onlyvisible --name "^sdl2-game$" 2>/dev/null | head -n 1; }
# clicks x y in the game's window (the screens' window lies exactly over it)
click() { xdotool mousemove --sync "$1" "$2" click 1; }
# clicks x y on the SDK's screens while they show, until the game printed PATTERN, for SECONDS
click_until() {
  local deadline=$((SECONDS + $4))
  until grep -q "$3" "$out"; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before \"$3\""
    [ $SECONDS -lt $deadline ] || fail "no \"$3\" after clicking $1,$2"
    [ -n "$(screens_window)" ] && click "$1" "$2"
    sleep 1
  done
}
# waits for the SDK's screens window to show (1) or to go (0)
wait_screens() {
  for _ in $(seq 1 50); do
    if [ "$1" = 1 ]; then [ -n "$(screens_window)" ] && return 0; else [ -z "$(screens_window)" ] && return 0; fi
    sleep 0.2
  done
  return 1
}

wait_for '^ready$' 20 || fail "the game did not start"
game_window=$(xdotool search --name "Tolvex SDL2 example" | head -n 1)
[ -n "$game_window" ] || fail "no game window"
eval "$(xdotool getwindowgeometry --shell "$game_window")"
width=$WIDTH height=$HEIGHT

# The game's Sign in button opens the SDK's login screen; its Guest button signs in.
click 180 300
wait_screens 1 || fail "the SDK's login screen did not show"
# Guest: the panel is 10% in and 25% down, Guest 164 points into it, 44 high.
click_until $((width / 2)) $((height / 4 + 164 + 22)) 'didFinishedLogin' 20
wait_screens 0 || fail "the SDK's window stayed after the login screen closed"

# Banner: each banner of the placement closes with its ✕ (the centred one, then the full-screen one).
click 400 300
wait_screens 1 || fail "no banner showed"
sleep 2
big_close="$((width * 75 / 1000 + width * 85 / 100 - 68 + 30)) $((height * 12 / 100 + height * 76 / 100 - 42 + 18))"
full_close="$((width - 72 + 30)) $((height - 48 + 18))"
deadline=$((SECONDS + 40))
until grep -q 'didFinishedBanner' "$out"; do
  [ $SECONDS -lt $deadline ] || fail "the banners did not close"
  # shellcheck disable=SC2086
  [ -n "$(screens_window)" ] && click $big_close
  sleep 1.5
  # shellcheck disable=SC2086
  [ -n "$(screens_window)" ] && click $full_close
  sleep 1.5
done

# Buy: the payment sheet's Buy button, 90 points above the bottom.
wait_screens 0 || fail "the SDK's window stayed after the banners"
click 620 300
wait_screens 1 || fail "the payment sheet did not show"
sleep 1
click_until $((width / 2)) $((height - 90)) 'didFinishedBilling("0")' 30
echo "the SDL2 example signed in on the SDK's login screen, closed its banners and bought $product on the payment sheet"
