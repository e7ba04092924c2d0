#!/usr/bin/env bash
# Builds the Debian source and binary packages as for any package in the
# archive, and checks them:
#
#   scripts/package.sh [FOLDER]
#
# Makes the orig tarball, fullscr_<upstream version>.orig.tar.xz, from the
# files git knows of (or else the tree without its build folders), debian/
# left out, the same bytes from the same files: sorted, dated by the latest
# debian/changelog entry, owned by root. It unpacks it in FOLDER/fullscr-<upstream
# version> (FOLDER is build-package/ unless given, relative to the project's
# root), adds debian/, and there runs `dpkg-buildpackage -us -uc`, so the
# working tree gets none of the build's files. DEB_BUILD_OPTIONS is the
# caller's: nocheck leaves out the tests at build time, parallel=N sets the
# jobs.
#
# In FOLDER: the source package (.dsc, .orig.tar.xz, .debian.tar.xz), the
# packages fullscr_<version>_<arch>.deb and fullscr-dbgsym_<version>_<arch>.deb,
# the .buildinfo, the .changes, and the build's log
# fullscr_<version>_<arch>.build. Then it checks, failing on any complaint:
# lintian over the .changes (pedantic, with the informational tags shown;
# errors and warnings fail), blhc over the log (the hardening flags on every
# compile and link line), and the package's own files: the AppStream
# metadata with its menu entry and icon (appstreamcli validate-tree), the
# menu entry and the screensaver theme (desktop-file-validate), and the
# manual page (mandoc -Tlint). Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
build=${1:-build-package}
mkdir -p "$build"
build=$(realpath "$build")

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version%-*}
# The build and the tarball take their dates from the changelog.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
architecture=$(dpkg --print-architecture)
source="$build/fullscr-$upstream"
rm -rf "$build/source" "$source" "$build"/fullscr_* "$build"/fullscr-dbgsym_*

# The sources, NUL-separated: the files git knows of, or else the tree
# without its build folders and git's.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done
  else
    find . -path ./.git -prune -o -path './build*' -prune -o -path "./$(realpath --relative-to=. "$build")" -prune \
      -o \( -type f -o -type l \) -printf '%P\0'
  fi | LC_ALL=C sort -z
}
sources | grep -z -v '^debian/' |
  tar --null --files-from=- --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode='u+rw,go+r,go-w' --transform="s,^,fullscr-$upstream/," -cf - |
  xz -6 -T1 >"$build/fullscr_$upstream.orig.tar.xz"
tar -C "$build" -xf "$build/fullscr_$upstream.orig.tar.xz"
sources | grep -z '^debian/' | tar --null --files-from=- -cf - | tar -C "$source" -xf -

log="$build/fullscr_${version}_${architecture}.build"
(cd "$source" && dpkg-buildpackage -us -uc) 2>&1 | tee "$log"
package="$build/fullscr_${version}_${architecture}.deb"
[ -f "$package" ] || { echo "package.sh: no $package was made" >&2; exit 1; }

lintian_status=0
report=$(lintian --pedantic --display-info --fail-on error,warning "$build/fullscr_${version}_${architecture}.changes" 2>&1) ||
  lintian_status=$?
# Its warning about running as root, as CI does, is not about the package.
grep -v '^running with root privileges is not recommended!$' <<<"$report" || true
if [ "$lintian_status" -ne 0 ]; then
  echo "lintian: the packages in $build have errors or warnings (status $lintian_status)" >&2
  exit 1
fi

blhc --all --debian --line-numbers "$log" || { echo "blhc: the build's flags are not all Debian's (see $log)" >&2; exit 1; }

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
dpkg-deb --extract "$package" "$files"
appstreamcli validate-tree --no-net --pedantic --strict "$files" ||
  { echo "appstreamcli: the package's AppStream metadata is not valid" >&2; exit 1; }
# The screensaver theme is in the form of mate-screensaver's own themes,
# whose one category (Screensaver) the validator hints is no menu's.
{ desktop-file-validate "$files"/usr/share/applications/*.desktop &&
  desktop-file-validate --no-hints "$files"/usr/share/applications/screensavers/*.desktop; } ||
  { echo "desktop-file-validate: the package's desktop entries are not valid" >&2; exit 1; }
manual_page=$(mandoc -Tlint "$files/usr/share/man/man6/fullscr.6.gz" 2>&1) ||
  { echo "$manual_page" >&2; echo "mandoc: the manual page has warnings" >&2; exit 1; }
echo "$package"
