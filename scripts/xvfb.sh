#!/usr/bin/env bash
# Starts a private Xvfb server on a display number of its own, of the given
# depth and size (default 800x600), without network access.
#
#   scripts/xvfb.sh DEPTH [WIDTHxHEIGHT]
#       Becomes the server: prints the display number on a line of standard
#       output as soon as it accepts clients, and runs until SIGTERM.
#   scripts/xvfb.sh DEPTH [WIDTHxHEIGHT] -- COMMAND [ARGUMENT...]
#       Runs COMMAND with DISPLAY set to the server (and XVFB_PID to its
#       process, for measurements), stops the server, and exits with
#       COMMAND's status.
set -euo pipefail
depth=$1
size=${2:-800x600}
[ "${2:-}" = "--" ] && size=800x600

server() {
  exec Xvfb -displayfd 1 -screen 0 "${size}x${depth}" -nolisten tcp -noreset
}

command=()
for ((i = 2; i <= $#; i++)); do
  if [ "${!i}" = "--" ]; then
    command=("${@:i+1}")
    break
  fi
done
[ ${#command[@]} -eq 0 ] && server

exec {numbers}< <(server 2> /dev/null)
pid=$!
trap 'kill $pid 2> /dev/null || true; wait $pid 2> /dev/null || true' EXIT
if ! read -r -t 30 -u "$numbers" number; then
  echo "Xvfb did not start" >&2
  exit 1
fi
status=0
DISPLAY=:$number XVFB_PID=$pid "${command[@]}" || status=$?
exit $status
