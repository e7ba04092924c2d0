#!/usr/bin/env bash
# Starts a private Xvfb server on a display number of its own, of the given
# depth and size (default 800x600), without network access. It keeps its
# state when its last client leaves (-noreset), unless XVFB_RESETS=1 asks
# for the server's default, a reset, as an xinit session's server does.
# XVFB_STRANGERS_SEGMENT=1 starts it in an IPC namespace of its own, where
# another process has left a System V segment (id 0, 8 MiB of 0xAB bytes,
# open to all), as a container's server may have.
#
#   scripts/xvfb.sh DEPTH [WIDTHxHEIGHT]
#       Becomes the server: prints the display number on a line of standard
#       output as soon as it accepts clients, and runs until SIGTERM.
#   scripts/xvfb.sh DEPTH [WIDTHxHEIGHT] [--window PROGRAM] -- COMMAND [ARGUMENT...]
#       Runs COMMAND with DISPLAY set to the server (and XVFB_PID to its
#       process, for measurements), stops the server, and exits with
#       COMMAND's status. With --window, COMMAND runs as the screensaver
#       daemon runs its hacks: in a window over the whole screen, made by
#       PROGRAM (one that prints the window's id on a line and keeps the
#       window until killed, as tests/support/saverwindow.cpp does), whose
#       id is in SDL_WINDOWID.
set -euo pipefail
depth=$1
shift
size=800x600
if [ $# -gt 0 ] && [[ $1 == *x* ]]; then
  size=$1
  shift
fi
window_program=
if [ "${1:-}" = --window ]; then
  window_program=$2
  shift 2
fi

server() {
  local noreset=-noreset
  [ "${XVFB_RESETS:-}" = 1 ] && noreset=
  if [ "${XVFB_STRANGERS_SEGMENT:-}" = 1 ]; then
    exec unshare --ipc sh -c '
      python3 -c "
import ctypes
libc = ctypes.CDLL(None, use_errno=True)
libc.shmat.restype = ctypes.c_void_p
size = 8 << 20
segment = libc.shmget(0, size, 0o1666)
address = libc.shmat(segment, None, 0)
ctypes.memset(address, 0xAB, size)
" && exec "$@"' sh Xvfb -displayfd 1 -screen 0 "${size}x${depth}" -nolisten tcp $noreset
  fi
  exec Xvfb -displayfd 1 -screen 0 "${size}x${depth}" -nolisten tcp $noreset
}
[ "${1:-}" != "--" ] && server
shift

pids=()
trap 'kill "${pids[@]}" 2> /dev/null || true; wait 2> /dev/null || true' EXIT
# Starts what follows in the background and reads the first line it prints,
# into the variable `line`.
first_line_of() {
  local what=$1
  shift
  exec {from}< <("$@")
  pids+=($!)
  if ! read -r -t 30 -u "$from" line; then
    echo "$what did not start" >&2
    exit 1
  fi
}

first_line_of Xvfb server 2> /dev/null
export DISPLAY=:$line XVFB_PID=${pids[0]}
if [ -n "$window_program" ]; then
  first_line_of "the window" "$window_program"
  export SDL_WINDOWID=$line
fi
status=0
"$@" || status=$?
exit $status
