#!/usr/bin/env bash
# Installs the dependencies, configures and builds into a folder.
#   build.sh DIR [--target T ...] [-- CMAKE_CONFIGURE_ARGS...]
# Quiet unless something fails: the output is kept in DIR/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=${1:-build}
shift || true
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  [ "$1" = "--target" ] && { targets+=(--target "$2"); shift 2; continue; }
  echo "build.sh: unknown argument $1" >&2
  exit 2
done
[ $# -gt 0 ] && shift
mkdir -p "$dir"
if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" &&
       cmake --build "$dir" -j "$(nproc)" "${targets[@]}"; } >"$dir/build.log" 2>&1; then
  tail -n 60 "$dir/build.log" >&2
  echo "build.sh: the build in $dir failed (whole output: $dir/build.log)" >&2
  exit 1
fi
