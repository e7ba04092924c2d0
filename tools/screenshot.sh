#!/usr/bin/env bash
# Takes the README's screenshot: the program on a private Xvfb display at
# depth 16, on the driven clock with a fixed seed, held at a chosen frame.
#   tools/screenshot.sh [out.png]     (after the tests are built)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
seed=72 frame=313
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 800x600x16 -nolisten tcp -noreset 2>/dev/null &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

LD_PRELOAD=$PWD/build/tests/libdrivenclock.so DRIVEN_CLOCK_TIME=$seed DRIVEN_CLOCK_REAL_SLEEP=1 \
  DRIVEN_CLOCK_PAUSE_AT=$frame DRIVEN_CLOCK_PAUSE_FILE="$work/paused" DRIVEN_CLOCK_QUIT_AFTER=$((frame + 1)) \
  build/fullscr > /dev/null &
for _ in $(seq 600); do [ -e "$work/paused" ] && break; sleep 0.05; done
xwd -root -silent -out "$work/shot.xwd"
rm "$work/paused"
wait %2
build/tests/topng "$work/shot.xwd" "$out"
echo "wrote $out"
