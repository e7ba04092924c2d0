#!/usr/bin/env bash
# Builds the Debian package fullscr_<version>_<arch>.deb in a build folder of
# its own (build-package/ unless one is given, relative to the project's
# root) with Debian's hardened compiler and linker flags, then checks it
# with lintian, failing on any error or warning. Prints the package's path
# as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${1:-build-package}

# Debian's flags, as debhelper passes them to CMake: CMake reads CFLAGS,
# CXXFLAGS and LDFLAGS on a folder's first configure, but not CPPFLAGS.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DFULLSCR_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

rm -f "$build"/fullscr_*.deb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/fullscr_*.deb)
lintian_status=0
report=$(lintian --fail-on error,warning "$package" 2>&1) || lintian_status=$?
# Its warning about running as root, as CI does, is not about the package.
grep -v '^running with root privileges is not recommended!$' <<<"$report" || true
if [ "$lintian_status" -ne 0 ]; then
  echo "lintian: $package has errors or warnings (status $lintian_status)" >&2
  exit 1
fi
echo "$package"
