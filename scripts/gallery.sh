#!/usr/bin/env bash
# Builds tolvex-gallery and runs it against tolvex-sandbox in a virtual
# display: every SDK screen drawn by GTK, a screenshot of each in OUT_DIR
# (default: build/gallery), landscape then portrait.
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
for shape in "" --portrait; do
  # A device of its own for each shape: the terms are not yet agreed on it.
  # The store's payment sheet shows the sample's catalog.
  write_settings "$work/settings.json" "$work/data$shape" \
    "\"storeCatalog\": \"$PWD/sample/store-catalog.json\", \"storeReceiptKey\": \"gallery\""
  bash scripts/isolated-env.sh xvfb-run -a -s "-screen 0 1024x768x24" \
    dbus-run-session -- "$build/apps/tolvex-gallery" "$work/settings.json" "$out" $shape 2>"$work/gallery.log" ||
    { cat "$work/gallery.log" >&2; exit 1; }
done
