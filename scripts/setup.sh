#!/usr/bin/env bash
# Installs what building, running and testing the program need on Debian 12,
# asking apt only for packages that are missing. Uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl1.2-dev libsdl-image1.2-dev zlib1g-dev
  libgtest-dev googletest
  xvfb xdotool x11-apps libx11-dev
  valgrind clang libclang-rt-14-dev
  libsdl1.2-compat
  xscreensaver x11-utils evilwm
  dbus-x11 dbus-bin
  dpkg-dev fakeroot lintian file
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
