#!/usr/bin/env bash
# Runs a command as the screensaver daemon runs its hacks: with SDL_WINDOWID
# set to a window over the whole screen, made by WINDOW_PROGRAM (one that
# prints the window's id on a line and keeps the window until killed, as
# tests/support/saverwindow.cpp does). Needs DISPLAY.
#   bench/in_saver_window.sh WINDOW_PROGRAM -- COMMAND [ARGUMENT...]
set -euo pipefail
window_program=$1
shift 2
exec {ids}< <(exec "$window_program")
window=$!
trap 'kill $window 2> /dev/null || true' EXIT
if ! read -r -t 30 -u "$ids" id; then
  echo "no window" >&2
  exit 1
fi
status=0
SDL_WINDOWID=$id "$@" || status=$?
exit $status
