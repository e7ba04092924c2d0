#!/usr/bin/env bash
# CI: the Debian package on this machine, as a user gets it. Builds the
# source and binary packages with scripts/package.sh (dpkg-buildpackage with
# the headless tests at build time, lintian, blhc, the AppStream and desktop
# entry validators), installs the package that made with apt, checks the
# hack in the hack folder, the desktop savers' theme and the applications
# menu's entry, runs /usr/bin/fullscr on a private Xvfb server and ends it
# with a key, checks that the screensaver daemon's settings tool reads its
# description, runs the package's own tests (debian/tests) with autopkgtest
# on this machine (its null testbed), then purges the package and checks
# that the machine is as it was: no file of the package left, no folder it
# shared with other packages taken away, the same packages installed.
# Runs as root (as CI does) on a machine where fullscr is not installed; on
# any failure the package is purged all the same. DEB_BUILD_OPTIONS is
# passed on to the build.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "ci-package: $*" >&2
  exit 1
}
package_state() { dpkg-query -W -f='${db:Status-Status}' fullscr 2>/dev/null || echo not-installed; }
installed_packages() { dpkg-query -W -f='${Package}:${Architecture} ${Version} ${db:Status-Abbrev}\n' | sort; }
# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  fail "gave up after ${seconds} s waiting for $what"
}

[ "$(id -u)" -eq 0 ] || fail "needs root: it installs and purges the package"
[ "$(package_state)" = not-installed ] || fail "fullscr is already installed here; this step would remove it"

# What this script and the package's tests run, installed before the
# machine's packages are noted.
scripts/setup.sh test
build="build-package"
scripts/package.sh "$build"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
architecture=$(dpkg --print-architecture)
if [[ " ${DEB_BUILD_OPTIONS:-} ${DEB_BUILD_PROFILES:-} " != *" nocheck "* ]]; then
  grep -q -E '^100% tests passed, 0 tests failed out of [1-9]' "$build/fullscr_${version}_${architecture}.build" ||
    fail "the build did not run the headless tests"
fi
scratch=$(mktemp -d)
xvfb_pid='' fullscr_pid='' settings_pid=''
# Ends the settings tool and whatever is left of its session: it forks each
# preview into a process group of its own.
end_settings_tool() {
  kill -- "-$settings_pid" 2>/dev/null || true
  wait "$settings_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    [ -n "$(ps -o pid= -s "$settings_pid")" ] || break
    # shellcheck disable=SC2046 # one pid a word
    kill $(ps -o pid= -s "$settings_pid") 2>/dev/null || true
    sleep 0.1
  done
  settings_pid=''
}
clean_up() {
  if [ -n "$settings_pid" ]; then end_settings_tool; fi
  if [ -n "$fullscr_pid" ]; then kill "$fullscr_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ "$(package_state)" != not-installed ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q fullscr >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap clean_up EXIT

# The machine before: its packages, and which of the package's paths exist.
installed_packages >"$scratch/packages-before"
dpkg-deb --contents "$build"/fullscr_*.deb | awk '{ print $6 }' | sed -e 's|^\.||' -e 's|/$||' -e '/^$/d' \
  >"$scratch/paths"
while read -r path; do
  if [ -e "$path" ]; then echo "$path"; fi
done <"$scratch/paths" >"$scratch/existed-before"

(cd "$build" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ./fullscr_*.deb)
[ "$(package_state)" = installed ] || fail "apt did not install fullscr"
dpkg -L fullscr | grep -vx '/\.' >"$scratch/listed"
[ -x /usr/bin/fullscr ] || fail "no /usr/bin/fullscr"
config=/usr/share/xscreensaver/config/fullscr.xml
[ -f "$config" ] || fail "no $config"
# The hack in the hack folder is the command, and runs.
hack=/usr/libexec/xscreensaver/fullscr
[ "$(readlink -f "$hack")" = /usr/bin/fullscr ] || fail "$hack is not the command"
"$hack" --help >/dev/null || fail "$hack --help failed"
theme=/usr/share/applications/screensavers/fullscr.desktop
grep -q -x -F "Exec=$hack --root" "$theme" || fail "$theme does not run $hack --root"
# The menu's entry starts the command full screen, with its icon and the
# software centres' description beside it.
entry=/usr/share/applications/org.example.fullscr.desktop
grep -q -x -F "Exec=fullscr" "$entry" || fail "$entry does not run fullscr"
[ -f /usr/share/icons/hicolor/scalable/apps/org.example.fullscr.svg ] || fail "no icon for $entry"
[ -f /usr/share/metainfo/org.example.fullscr.metainfo.xml ] || fail "no AppStream metadata for $entry"

scripts/xvfb.sh 16 >"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
# The server writes its display number and a newline once it is ready.
display_number_written() { [ -s "$scratch/display" ] && [ -z "$(tail -c 1 "$scratch/display")" ]; }
wait_for 30 "Xvfb to start" display_number_written
display=":$(head -n 1 "$scratch/display")"

# The command as a user starts it: from their home folder, on the display
# (with its frame lines, to know when input counts).
(cd "$scratch" && SDL_VIDEODRIVER=x11 DISPLAY="$display" exec /usr/bin/fullscr --debug) >"$scratch/out" 2>"$scratch/err" &
fullscr_pid=$!
# Thirty paced frames take a second, past the half second in which input is ignored.
thirty_frames() { [ "$(grep -s -c -x -F '[DEBUG] Frame start' "$scratch/out")" -ge 30 ] 2>/dev/null; }
wait_for 60 "fullscr to draw thirty frames" thirty_frames
DISPLAY="$display" xdotool key space
fullscr_ended() { ! kill -0 "$fullscr_pid" 2>/dev/null; }
wait_for 20 "fullscr to end after a key" fullscr_ended
status=0
wait "$fullscr_pid" || status=$?
fullscr_pid=''
[ "$status" -eq 0 ] || fail "fullscr ended with status $status: $(cat "$scratch/err")"
if grep -F '[ERROR]' "$scratch/out"; then fail "fullscr reported errors"; fi
[ ! -s "$scratch/err" ] || fail "fullscr wrote to standard error: $(cat "$scratch/err")"

# The daemon's settings tool, for a user whose list of programs holds the
# command: it reads the description from the configuration folder. (As
# root, the preview it forks of the hack refuses to run.)
mkdir "$scratch/home"
printf 'mode:\t\tone\nselected:\t0\nprograms:\t\t\t\t\\\n\t\t"Dunes"  fullscr\t\t\\n\\\n\n' >"$scratch/home/.xscreensaver"
HOME="$scratch/home" DISPLAY="$display" setsid xscreensaver-settings --debug >"$scratch/settings.log" 2>&1 &
settings_pid=$!
settings_looked_up() { grep -s -q -F "$config" "$scratch/settings.log"; }
wait_for 60 "the settings tool to look up $config" settings_looked_up
sleep 1
end_settings_tool
if ! grep -q -F "reading $config..." "$scratch/settings.log" || grep -F "$config" "$scratch/settings.log" | grep -v -q -F "reading $config..."; then
  grep -F "$config" "$scratch/settings.log" >&2
  fail "the settings tool did not read $config cleanly"
fi
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=''

# The package's own tests, on the installed package, as the archive's
# machines run them; each test says why it fails.
autopkgtest_status=0
autopkgtest --output-dir "$scratch/autopkgtest" "$build/fullscr_${version}_${architecture}.changes" -- null ||
  autopkgtest_status=$?
cat "$scratch/autopkgtest/summary" 2>/dev/null || true
[ "$autopkgtest_status" -eq 0 ] || fail "autopkgtest failed (status $autopkgtest_status; 2 is a test skipped, 4 a test failed)"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q fullscr
[ "$(package_state)" = not-installed ] || fail "fullscr is still known to dpkg after the purge: $(package_state)"
problems=()
while read -r path; do
  existed_before=no
  if grep -q -x -F "$path" "$scratch/existed-before"; then existed_before=yes; fi
  if [ -e "$path" ] || [ -L "$path" ]; then
    [ "$existed_before" = yes ] || problems+=("left behind: $path")
  else
    [ "$existed_before" = no ] || problems+=("taken away: $path")
  fi
done <"$scratch/listed"
installed_packages >"$scratch/packages-after"
if ! diff "$scratch/packages-before" "$scratch/packages-after" >"$scratch/packages-diff"; then
  problems+=("the installed packages changed: $(cat "$scratch/packages-diff")")
fi
if [ ${#problems[@]} -ne 0 ]; then
  printf '%s\n' "${problems[@]}" >&2
  fail "the purge did not leave the machine as it was"
fi
echo "ci-package: installed, ran, found by the settings tool, passed its autopkgtest tests and purged without a trace: $(wc -l <"$scratch/listed") paths"
