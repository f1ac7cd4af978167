#!/usr/bin/env bash
# Embeds the SDK as a game studio would, from a build folder (default: build):
# installs it into a temporary prefix, builds the C++ example with
# find_package and the C example with pkg-config against that copy, builds
# the C++ example with the source tree taken in by add_subdirectory and by
# FetchContent, and signs in as a guest with each installed example against
# the installed tolvex-sandbox; then the C example on nothing but defaults
# (the sandbox started with no options, settings naming only a data folder,
# the installed resources), and the SDL2 example clicked through the SDK's
# real screens in a virtual display.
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

# Out of the box: tolvex-sandbox with no options, and a game whose settings
# name only its data folder. In a network namespace of its own, so that the
# sandbox's fixed default port meets no other run on this machine.
if unshare --net true 2>/dev/null; then
  echo "{\"dataDir\": \"$work/first-data\"}" >"$work/first.json"
  if ! output=$(unshare --net bash -c '
      ip link set lo up
      cd "$1"
      "$2/bin/tolvex-sandbox" >sandbox-default.out 2>sandbox-default.log &
      for _ in $(seq 1 100); do grep -q listening sandbox-default.out && break; sleep 0.1; done
      TOLVEX_SETTINGS="$1/first.json" bash "$3/scripts/isolated-env.sh" "$1/c/c-guest-login" --headless
      status=$?
      kill %1
      exit $status' _ "$work" "$prefix" "$PWD" 2>"$work/first.log"); then
    echo "$output"; cat "$work/first.log" "$work/sandbox-default.log" >&2
    echo "c-guest-login did not sign in against tolvex-sandbox on its defaults" >&2
    exit 1
  fi
  grep -q "didFinishedLogin" <<<"$output" && grep -q "presented LoginView" <<<"$output" ||
    { echo "c-guest-login on the defaults: $output" >&2; exit 1; }
  echo "c-guest-login signed in against tolvex-sandbox started with no options and showed the SDK's login screen"
else
  echo "skipped the check on the defaults: no network namespace can be made here"
fi

# An SDL2 game with no GTK code of its own shows the SDK's real screens,
# driven by pointer clicks in a virtual display.
PKG_CONFIG_PATH="$libdir/pkgconfig" quiet cmake -S examples/sdl2 -B "$work/sdl2" -G Ninja
quiet cmake --build "$work/sdl2"
stop_sandbox
mkdir "$work/store-sandbox"
start_sandbox "$prefix/bin/tolvex-sandbox" "$work/store-sandbox" --store-receipt-key packaging-key \
  --store-catalog "$PWD/sample/store-catalog.json"
bash scripts/isolated-env.sh xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/with-keyring.sh \
  bash tests/packaging/sdl2-walkthrough.sh "$work/sdl2/sdl2-game" "$SANDBOX_URL" "$PWD/sample/store-catalog.json" \
  packaging-key org.tolvex.sample.crystals.100 "$work"
