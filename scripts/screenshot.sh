#!/usr/bin/env bash
# Takes the README's screenshot: the program on a private Xvfb display at
# depth 16, on the driven clock with a fixed seed, held at a chosen frame.
#   scripts/screenshot.sh [out.png]     (after the tests are built)
set -euo pipefail
cd "$(dirname "$0")/.."
# First on a display of its own: the script runs itself again on it.
if [ "${1:-}" != "--on-display" ]; then
  exec scripts/xvfb.sh 16 -- "$0" --on-display "${1:-doc/screenshot.png}"
fi
out=$2
seed=72 frame=313
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

LD_PRELOAD=$PWD/build/tests/libdrivenclock.so DRIVEN_CLOCK_TIME=$seed DRIVEN_CLOCK_REAL_SLEEP=1 \
  DRIVEN_CLOCK_HOLD_AT=$frame DRIVEN_CLOCK_HOLD_FILE="$work/held" DRIVEN_CLOCK_QUIT_AFTER=$((frame + 1)) \
  build/fullscr > /dev/null &
for _ in $(seq 600); do [ -e "$work/held" ] && break; sleep 0.05; done
xwd -root -silent -out "$work/shot.xwd"
rm "$work/held"
wait %1
build/tests/topng "$work/shot.xwd" "$out"
echo "wrote $out"
