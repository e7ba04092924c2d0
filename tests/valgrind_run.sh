#!/bin/sh
# A short headless run of the program under valgrind's memcheck, on the
# driven clock: once to a normal quit, once through a video mode that fails
# after a resize (the path that returns 1). Any invalid access or leak fails,
# but for the library leaks listed in valgrind.supp.
#   valgrind_run.sh <program> <driven-clock-library> <project-root>
set -eu
program=$1 clock=$2 root=$3
cd "$root"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  expected=$1
  shift
  status=0
  env SDL_VIDEODRIVER=dummy LD_PRELOAD="$clock" DRIVEN_CLOCK_QUIT_AFTER=60 DRIVEN_CLOCK_STALLS=30:5000 "$@" \
    valgrind --quiet --error-exitcode=99 --suppressions="$root/tests/valgrind.supp" --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect "$program" > /dev/null 2> "$log" || status=$?
  if [ "$status" -ne "$expected" ] || grep -q "Failed to load" "$log"; then
    cat "$log" >&2
    echo "expected status $expected and every image loaded, got status $status ($*)" >&2
    exit 1
  fi
}
run 0
run 1 DRIVEN_CLOCK_RESIZE_AT=40 DRIVEN_CLOCK_FAIL_MODE=2
echo "memcheck: clean"
