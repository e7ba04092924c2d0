#!/usr/bin/env bash
# Installs what the project needs on Debian 12, asking apt only for packages
# that are missing. Uses sudo only when not root.
#
#   scripts/setup.sh            what building and running the program need
#   scripts/setup.sh package    and what building and checking the package needs
#   scripts/setup.sh test       and everything the tests, the benchmark and CI need
set -euo pipefail

build=(
  build-essential cmake pkg-config
  libsdl1.2-dev libsdl-image1.2-dev libx11-dev libxext-dev libx11-xcb-dev libxcb-shm0-dev
  libxrandr-dev libxinerama-dev
)
package=(
  debhelper dpkg-dev fakeroot lintian file ninja-build xz-utils
  zlib1g-dev libgtest-dev
  blhc appstream desktop-file-utils mandoc
)
test=(
  googletest
  xvfb xdotool x11-apps x11-utils
  valgrind clang libclang-rt-14-dev
  libsdl1.2-compat
  xscreensaver x11-xserver-utils evilwm mate-screensaver xsecurelock libglib2.0-bin
  weston xwayland
  dbus-x11 dbus-bin python3-dbus python3-gi
  autopkgtest xauth procps python3
)

packages=("${build[@]}")
case "${1:-}" in
  "") ;;
  package) packages+=("${package[@]}") ;;
  test) packages+=("${package[@]}" "${test[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [package|test]" >&2
    exit 2
    ;;
esac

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
