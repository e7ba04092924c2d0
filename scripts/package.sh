#!/usr/bin/env bash
# Builds the Debian packages with debhelper (debian/), as
# `dpkg-buildpackage -us -uc -b` does for any Debian package, and checks them
# with lintian, failing on any error or warning: fullscr_<version>_<arch>.deb
# and its debug symbols, fullscr-dbgsym_<version>_<arch>.deb.
#
#   scripts/package.sh [FOLDER]
#
# The build runs on a copy of the sources in FOLDER/source (FOLDER is
# build-package/ unless given, relative to the project's root), so the
# working tree gets none of the build's files; the packages, the .buildinfo
# and the .changes land in FOLDER. Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
build=${1:-build-package}
mkdir -p "$build"
build=$(realpath "$build")

# The sources: the files git knows of, or else the tree without its build folders.
rm -rf "$build/source" "$build"/fullscr_* "$build"/fullscr-dbgsym_*
mkdir "$build/source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null --files-from=- -cf - | tar -C "$build/source" -xf -
else
  tar --exclude=./.git --exclude='./build*' --exclude="./$(realpath --relative-to=. "$build")" -cf - . |
    tar -C "$build/source" -xf -
fi

(cd "$build/source" && dpkg-buildpackage -us -uc -b)

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
architecture=$(dpkg --print-architecture)
package="$build/fullscr_${version}_${architecture}.deb"
[ -f "$package" ] || { echo "package.sh: no $package was made" >&2; exit 1; }

lintian_status=0
report=$(lintian --fail-on error,warning "$build/fullscr_${version}_${architecture}.changes" 2>&1) || lintian_status=$?
# Its warning about running as root, as CI does, is not about the package.
grep -v '^running with root privileges is not recommended!$' <<<"$report" || true
if [ "$lintian_status" -ne 0 ]; then
  echo "lintian: the packages in $build have errors or warnings (status $lintian_status)" >&2
  exit 1
fi
echo "$package"
