#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian's packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libcurl4-openssl-dev nlohmann-json3-dev libfmt-dev
  libsecret-1-dev libglib2.0-dev
  libsqlite3-dev libssl-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev valgrind
  dbus dbus-bin gnome-keyring libsecret-tools
  libglib2.0-bin python3-dbusmock python3-dbus python3-gi
  # Standard OAuth 2.0 clients the development sign-in providers are tested with.
  python3-authlib python3-requests-oauthlib python3-requests
  xvfb xauth xdg-utils locales
  libgtk-4-dev libwebkitgtk-6.0-dev libgl1-mesa-dri libegl-mesa0
  libimgui-dev fonts-dejavu-core
  # The SDL2 example game, the input its test sends, and the reference.
  libsdl2-dev xdotool doxygen iproute2
  # Glyphs for the Korean texts the SDK's screens show.
  fonts-nanum
  # The Windows build: MinGW-w64 with POSIX threads, Wine to run its tests,
  # GoogleTest's sources to build them with.
  g++-mingw-w64-x86-64-posix wine64 googletest
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
