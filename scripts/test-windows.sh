#!/usr/bin/env bash
# The SDK on Windows, from a Linux build folder (default: build) holding
# tolvex-sandbox and the C walk-throughs' harnesses: cross-builds the SDK and
# its Windows tests with MinGW-w64 into build-windows and runs them under
# Wine (the Windows services' own, the SDK's tests that need no Linux
# service, the C walk-throughs played against the Linux sandbox); then
# installs it into a temporary prefix as a studio would, builds the C example
# against that copy with pkg-config, and signs in as a guest under Wine with
# nothing but bin/ on its DLL path, its screens found from the DLL's place
# and its data under %LOCALAPPDATA%.
#   test-windows.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
linux=$(realpath "${1:-build}")
windows=${2:-build-windows}
toolchain=$PWD/cmake/toolchains/mingw-w64-x86_64.cmake
source scripts/sandbox.sh

# Only what the Windows run needs: no reference, no Linux programs.
bash scripts/build.sh "$windows" -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTOLVEX_LINUX_BUILD_DIR="$linux" \
  -DTOLVEX_BUILD_DOCS=OFF
wine_run=$(realpath "$windows/wine-run.sh")
timeout 600 "$wine_run" --settle || { echo "the build's Wine prefix could not be made" >&2; exit 1; }
bash scripts/isolated-env.sh ctest --test-dir "$windows" --output-on-failure --progress -j "$(nproc)" |
  sed -uE '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / s/ \.{4,}/ .../'

work=$(mktemp -d -t tolvex-windows.XXXXXX)
trap 'stop_sandbox; rm -rf "$work"' EXIT
prefix="$work/prefix"
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; echo "failed: $*" >&2; exit 1; }; }

quiet cmake --install "$windows" --prefix "$prefix"
for file in bin/libtolvex.dll lib/libtolvex.dll.a include/tolvex/tolvex_host.h share/tolvex/Views.json; do
  [ -f "$prefix/$file" ] || { echo "the Windows install has no $file" >&2; exit 1; }
done
echo "installed the Windows copy into $prefix ($(find "$prefix" -type f | wc -l) files)"

# A cross build finds the copy as one of its roots.
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" quiet cmake -S examples/c-guest-login -B "$work/c" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix"
quiet cmake --build "$work/c"
echo "built the C example with MinGW-w64 against the installed Windows copy (pkg-config)"

# Settings naming only the sandbox: the data folder and the resources are the SDK's own.
start_sandbox "$linux/service/tolvex-sandbox" "$work"
SETTINGS_RESOURCES_DIR="" write_settings "$work/c-guest-login.json" ""
wine_prefix=$(sed -n 's/^export WINEPREFIX="${WINEPREFIX:-\(.*\)}"$/\1/p' "$wine_run")
rm -rf "$wine_prefix"/drive_c/users/*/AppData/Local/c-guest-login
if ! output=$(TOLVEX_SETTINGS="$work/c-guest-login.json" WINEPATH="Z:${prefix//\//\\}\\bin" \
    "$wine_run" "$work/c/c-guest-login.exe" --headless 2>"$work/c-guest-login.log"); then
  echo "$output"; cat "$work/c-guest-login.log" >&2
  echo "c-guest-login.exe did not sign in" >&2
  exit 1
fi
grep -q "didFinishedLogin" <<<"$output" && grep -q "presented LoginView" <<<"$output" ||
  { echo "c-guest-login.exe: $output" >&2; exit 1; }
compgen -G "$wine_prefix/drive_c/users/*/AppData/Local/c-guest-login/preferences.json" >/dev/null ||
  { echo "c-guest-login.exe kept no preferences under %LOCALAPPDATA%\\c-guest-login" >&2; exit 1; }
echo "c-guest-login.exe signed in as a guest under Wine against the Linux tolvex-sandbox," \
  "showed the SDK's login screen and kept its data under %LOCALAPPDATA%"
