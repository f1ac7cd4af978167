#!/usr/bin/env bash
# Embeds the SDK as a game studio would, from a build folder (default: build):
# installs it into a temporary prefix, builds the C++ example with
# find_package and the C example with pkg-config against that copy, builds
# the C++ example with the source tree taken in by add_subdirectory and by
# FetchContent, and signs in as a guest with each installed example against
# the installed tolvex-sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source scripts/sandbox.sh

work=$(mktemp -d -t tolvex-packaging.XXXXXX)
trap 'stop_sandbox; rm -rf "$work"' EXIT
prefix="$work/prefix"
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; echo "failed: $*" >&2; exit 1; }; }

quiet cmake --install "$build" --prefix "$prefix"
libdir=$(dirname "$(find "$prefix" -name 'libtolvex.so' -print -quit)")
echo "installed into $prefix ($(find "$prefix" -type f | wc -l) files)"

quiet cmake -S examples/cpp-guest-login -B "$work/cpp" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/cpp"
quiet cmake -S examples/cpp-guest-login -B "$work/cpp-static" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DTOLVEX_STATIC=ON
quiet cmake --build "$work/cpp-static"
PKG_CONFIG_PATH="$libdir/pkgconfig" quiet cmake -S examples/c-guest-login -B "$work/c" -G Ninja
quiet cmake --build "$work/c"
echo "built the examples against the installed copy (find_package shared and static, pkg-config)"

# add_subdirectory is configured (its checks run at configure time); FetchContent
# also builds, as a game's build would.
quiet cmake -S tests/packaging/subproject -B "$work/subdirectory" -G Ninja -DTOLVEX_SOURCE_DIR="$PWD"
quiet cmake -S tests/packaging/subproject -B "$work/fetchcontent" -G Ninja -DTOLVEX_SOURCE_DIR="$PWD" \
  -DUSE_FETCHCONTENT=ON -DCMAKE_BUILD_TYPE=Release
quiet cmake --build "$work/fetchcontent" -j "$(nproc)" --target cpp-guest-login
echo "the source tree builds inside a game's project (add_subdirectory, FetchContent) without its tests"

start_sandbox "$prefix/bin/tolvex-sandbox" "$work"
for example in "$work/cpp/cpp-guest-login" "$work/cpp-static/cpp-guest-login" "$work/c/c-guest-login"; do
  name=$(basename "$(dirname "$example")")
  write_settings "$work/$name.json" "$work/$name-data"
  if ! output=$(TOLVEX_SETTINGS="$work/$name.json" LD_LIBRARY_PATH="$libdir" \
      bash scripts/isolated-env.sh "$example" 2>"$work/$name.log"); then
    echo "$output"; cat "$work/$name.log" >&2
    echo "$name did not sign in" >&2
    exit 1
  fi
  grep -q "didFinishedLogin" <<<"$output" || { echo "$name: no didFinishedLogin in: $output" >&2; exit 1; }
  echo "$name signed in as a guest against the installed tolvex-sandbox"
done
