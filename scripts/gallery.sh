#!/usr/bin/env bash
# Builds tolvex-gallery and runs it against tolvex-sandbox in a virtual
# display: every SDK screen drawn by GTK, a screenshot of each in a folder of
# OUT_DIR (default: build/gallery) for each window: a phone held sideways and
# upright, a small and a large desktop window, and the phone sideways at
# twice the pixels to the point (GDK_SCALE=2).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=$(realpath -m "${1:-$build/gallery}")
bash scripts/build.sh "$build" --target tolvex-gallery --target tolvex-sandbox
source scripts/sandbox.sh

work=$(mktemp -d -t tolvex-gallery.XXXXXX)
trap 'stop_sandbox; rm -rf "$work"' EXIT
start_sandbox "$build/service/tolvex-sandbox" "$work"
# WebKit's own sandbox needs user namespaces, which containers often lack.
if ! bwrap --ro-bind / / --unshare-user true 2>/dev/null; then
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
# folder, window size in points, pixels to the point
shapes=(
  "phone-landscape 844x390 1"
  "phone-portrait 390x844 1"
  "desktop-small 960x600 1"
  "desktop-large 1920x1080 1"
  "phone-landscape-2x 844x390 2"
)
for shape in "${shapes[@]}"; do
  read -r name size scale <<<"$shape"
  # A device of its own for each window: the terms are not yet agreed on it.
  # The store's payment sheet shows the sample's catalog.
  write_settings "$work/settings.json" "$work/data-$name" \
    "\"storeCatalog\": \"$PWD/sample/store-catalog.json\", \"storeReceiptKey\": \"gallery\""
  # A screen large enough for the largest window at its scale.
  GDK_SCALE=$scale bash scripts/isolated-env.sh xvfb-run -a -s "-screen 0 3840x2160x24" \
    dbus-run-session -- "$build/apps/tolvex-gallery" "$work/settings.json" "$out/$name" --size "$size" \
    2>"$work/gallery.log" || { cat "$work/gallery.log" >&2; exit 1; }
done
