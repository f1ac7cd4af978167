#!/usr/bin/env bash
# Builds the reference of the public headers with Doxygen into build/docs/html
# (the build also installs it, under share/doc/tolvex). An undocumented public
# function or class fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build --target docs
echo "reference: $PWD/build/docs/html/index.html"
