#!/usr/bin/env bash
# Builds the reference of the public headers with Doxygen into build/docs/html.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v doxygen >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends doxygen
fi
bash scripts/build.sh build --target docs
echo "reference: $PWD/build/docs/html/index.html"
