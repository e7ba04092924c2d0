#!/usr/bin/env bash
# Measures what a frame costs and prints a table (Markdown):
#  - a fixed headless replay of the scene (dummy driver, fixed seed, driven
#    clock): time and instructions (callgrind) per frame for each part,
#    with the images blitted plainly, run-length encoded, and by their own
#    opaque spans (what the program does);
#  - the put into a 1920 x 1080 window's box, headless: instructions per
#    frame (callgrind) of the program's frame path, and of the widening of
#    rows into the box's columns within it, by each vector path with the
#    byte shuffle that the processor has (SSSE3, AVX2);
#  - the real program on private Xvfb displays with the real clock, full
#    screen at 800 x 600 (depths 16 and 24) and 1920 x 1080, and in a
#    screensaver's 3840 x 2160 window: time to the first frame, frames per
#    second, CPU share of one core and peak resident memory, on the classic
#    SDL 1.2 and on sdl12-compat (with the program's defaults for it);
#  - the presenter's cases side by side: full screen at depth 24 (and, for
#    comparison, the plain 16-bit mode there), at depth 16, and in a
#    screensaver's 1920 x 1080 window at depth 24: CPU share of one core,
#    and the presenter's and the library's flip's instructions per frame
#    from a callgrind run of the program;
#  - the floors: each case of the program, run through the installed
#    command as the hosts run it, on the classic library and on
#    sdl12-compat, side by side with two minimal X clients that show frames
#    of the scene's box with MIT-SHM, counting the X server's share with
#    each (the server's copy is part of what a frame costs): the damage
#    floor (bench/damage_floor.cpp), which replays from memory the frames
#    frame_bench records from the program's own drawing for the case and
#    puts only the whole rows that changed, and the whole-frame floor
#    (bench/floor.cpp), which writes and puts every pixel. Medians over
#    BENCH_RUNS runs (default 5), with their range; each run measures all
#    four one after the other, in turns first, and each ratio is the median
#    of the runs' own.
# Run from anywhere; builds into build-bench/ (with BENCH_JOBS jobs, default
# all the cores). BENCH_SECONDS sets the length of each display run (default
# 10); BENCH_PARTS=floor measures the floors' section alone, and
# BENCH_CASES (an extended regular expression) its cases whose names match.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test >&2
seconds=${BENCH_SECONDS:-10}
export seconds
frames=300
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFULLSCR_TESTS=OFF > /dev/null
cmake --build build-bench --target fullscr fullscr_launcher frame_bench floor damage_floor \
  -j "${BENCH_JOBS:-$(nproc)}" > /dev/null
work=$(mktemp -d)
# The command as installed, which the floors' section runs as the hosts run it.
cmake --install build-bench --prefix "$work/prefix" > /dev/null
installed="$work/prefix/bin/fullscr"
# The daemon's window, as the tests make it.
c++ -O2 -o "$work/saverwindow" tests/support/saverwindow.cpp -lX11
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
compat_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/sdl12-compat

value() { sed -n "s/^$1=//p" "$2"; }

# Mean instructions per frame of each part, from callgrind's inclusive counts.
instructions() {
  local blitting=$1 out="$work/callgrind.$1"
  valgrind --tool=callgrind --callgrind-out-file="$out" build-bench/frame_bench replay --frames $frames \
    --blitting "$blitting" > /dev/null 2>&1
  callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null > "$out.txt"
  for part in Update Clear Backdrop Sprites Flip; do
    local ir
    ir=$( (grep -m1 "phase$part(" "$out.txt" || true) | awk '{gsub(",", "", $1); print $1}')
    echo "${part,,}_ir=$(( ${ir:-0} / frames ))"
  done
}

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores of $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)."

if [ "${BENCH_PARTS:-all}" = all ]; then
for blitting in plain rle spans; do
  build-bench/frame_bench replay --frames $frames --blitting $blitting > "$work/time.$blitting"
  instructions $blitting > "$work/ir.$blitting"
done

row() { # name, time key, ir key
  printf '| %s | %s µs | %s | %s µs | %s | %s µs | %s |\n' "$1" \
    "$(value "$2" "$work/time.plain")" "$(value "$3" "$work/ir.plain")" \
    "$(value "$2" "$work/time.rle")" "$(value "$3" "$work/ir.rle")" \
    "$(value "$2" "$work/time.spans")" "$(value "$3" "$work/ir.spans")"
}
total_ir() { awk -F= '{s += $2} END {print s}' "$1"; }

echo
echo "Headless replay, $frames frames, mean per frame:"
echo
echo "| part | plain: time | plain: instructions | run-length encoded: time | run-length encoded: instructions | own spans: time | own spans: instructions |"
echo "|---|---|---|---|---|---|---|"
row update update_us update_ir
row clear clear_us clear_ir
row backdrop backdrop_us backdrop_ir
row sprites sprites_us sprites_ir
row flip flip_us flip_ir
printf '| whole frame | %s µs | %s | %s µs | %s | %s µs | %s |\n' \
  "$(value frame_us "$work/time.plain")" "$(total_ir "$work/ir.plain")" \
  "$(value frame_us "$work/time.rle")" "$(total_ir "$work/ir.rle")" \
  "$(value frame_us "$work/time.spans")" "$(total_ir "$work/ir.spans")"

# Instructions per frame of the program's put into the box of a 1920 x 1080
# window (its frame path, headless), and of the widening of the rows into
# the box's columns within it, by each vector path with the byte shuffle
# that the processor has.
widening_row() {
  local vectors=$1 out="$work/callgrind.widening"
  build-bench/frame_bench capture --box 1440x1080 --depth 24 --frames 0 --vectors "$vectors" > /dev/null 2>&1 || return 0
  valgrind --tool=callgrind --callgrind-out-file="$out" build-bench/frame_bench capture --box 1440x1080 --depth 24 \
    --frames $frames --vectors "$vectors" > /dev/null 2>&1
  callgrind_annotate --inclusive=yes --threshold=100 "$out" 2> /dev/null > "$out.txt"
  local put widening
  put=$( (grep -m1 -F 'phasePresent(' "$out.txt" || true) | awk '{gsub(",", "", $1); print $1}')
  widening=$( (grep -m1 -F 'shuffleBlocks(' "$out.txt" || true) | awk '{gsub(",", "", $1); print $1}')
  printf '| %s | %s | %s | %s %% |\n' "$vectors" $(( ${put:-0} / frames )) $(( ${widening:-0} / frames )) \
    "$(awk -v w="${widening:-0}" -v p="${put:-1}" 'BEGIN {printf "%.1f", 100 * w / p}')"
}
echo
echo "The put into a 1920 × 1080 window's box (1440 × 1080 × 32), headless, $frames frames, instructions per frame:"
echo
echo "| vector path | the put | the widening | the widening's share |"
echo "|---|---|---|---|"
widening_row ssse3
widening_row avx2
echo
echo "On private Xvfb displays, real clock, ${seconds} s after a second of settling; the first frame's time"
echo "after exec, frames per second and CPU share are medians of 3 runs, the peak memory the most of them:"
echo
echo "| display | what | first frame | frames per second | CPU (one core) | peak memory |"
echo "|---|---|---|---|---|---|"
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# One row: name, depth, size, then in_saver_window for a screensaver's
# window, then the command's prefix (empty, or env with the library's folder).
watch_row() {
  local name=$1 depth=$2 size=$3 wrap=() what=$5 prefix=()
  [ "$4" = in_saver_window ] && wrap=(--window "$work/saverwindow")
  [ "$what" = compat ] && prefix=(/usr/bin/env LD_LIBRARY_PATH="$compat_dir")
  local run
  for run in 1 2 3; do
    scripts/xvfb.sh "$depth" "$size" "${wrap[@]}" -- build-bench/frame_bench watch --seconds "$seconds" -- \
      "${prefix[@]}" build-bench/fullscr > "$work/watch.$run"
  done
  local label="the program"
  [ "$what" = compat ] && label="the program on sdl12-compat"
  printf '| %s | %s | %s ms | %s | %s %% | %s MiB |\n' "$name" "$label" \
    "$(for run in 1 2 3; do value first_frame_ms "$work/watch.$run"; done | median)" \
    "$(for run in 1 2 3; do value fps "$work/watch.$run"; done | median)" \
    "$(for run in 1 2 3; do value cpu_percent "$work/watch.$run"; done | median)" \
    "$(for run in 1 2 3; do value peak_rss_kb "$work/watch.$run"; done | sort -g | tail -1 |
      awk '{printf "%.1f", $1 / 1024}')"
}
for what in classic compat; do
  watch_row "full screen 800 × 600 × 16" 16 800x600 - $what
  watch_row "full screen 800 × 600 × 24" 24 800x600 - $what
  watch_row "full screen 1920 × 1080 × 24" 24 1920x1080 - $what
  watch_row "screensaver 3840 × 2160 × 24 (put's image 23.7 MiB)" 24 3840x2160 in_saver_window $what
done

# --- The presenter's cases ----------------------------------------------

# Mean instructions per frame of the presenter (putting the frame on the
# screen, and following the window's size), leaving out the drawing it has
# done, and of the library's flip that it calls, from a callgrind run of the
# program on the display that counts inside those calls only (the toggle
# names the outer call alone: a call within it of the same name would stop
# the count); the environment is given as NAME=VALUE...
presenter_instructions() {
  local out="$work/callgrind.presenter"
  env "$@" valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='Presenter::present(*' \
    --toggle-collect='Presenter::windowResized*' build-bench/fullscr > "$work/frames" 2> /dev/null &
  local program=$!
  sleep "$seconds"
  kill -TERM $program
  wait $program || true
  callgrind_annotate --inclusive=yes --threshold=100 "$out" 2> /dev/null > "$out.txt"
  ir() { (grep -m1 -F "$1" "$out.txt" || true) | awk '{gsub(",", "", $1); print $1}'; }
  local frames total flip drawing
  frames=$(grep -c '^\[DEBUG\] Frame start' "$work/frames" || true)
  total=$(ir 'PROGRAM TOTALS')
  flip=$(ir ':SDL_Flip ')
  drawing=$(ir ':drawScene(')
  total=${total:-0} flip=${flip:-0} drawing=${drawing:-0}
  echo "presenter_ir=$(( (total - flip - drawing) / frames ))"
  echo "flip_ir=$(( flip / frames ))"
}
export -f presenter_instructions
export work

# One row: the case's name, then how to run it: [in_saver_window] NAME=VALUE...
presenter_row() {
  local name=$1 depth=$2 size=$3
  shift 3
  local wrap=()
  if [ "${1:-}" = in_saver_window ]; then
    wrap=(--window "$work/saverwindow")
    shift
  fi
  scripts/xvfb.sh "$depth" "$size" "${wrap[@]}" -- env "$@" \
    build-bench/frame_bench watch --seconds "$seconds" -- build-bench/fullscr > "$work/watch"
  local instructions='| — | —'
  if [[ " $* " != *" LD_LIBRARY_PATH="* ]]; then
    scripts/xvfb.sh "$depth" "$size" "${wrap[@]}" -- bash -c 'presenter_instructions "$@"' _ "$@" > "$work/ir"
    instructions="| $(value presenter_ir "$work/ir") | $(value flip_ir "$work/ir")"
  fi
  printf '| %s | %s %% | %s %s |\n' "$name" "$(value cpu_percent "$work/watch")" "$(value fps "$work/watch")" \
    "$instructions"
}

echo
echo "The presenter, on private Xvfb displays: CPU share over ${seconds} s on the real clock after a second"
echo "of settling, and instructions per frame from callgrind over ${seconds} s:"
echo
echo "| case | CPU (one core) | frames per second | presenter: instructions per frame | the library's flip: instructions per frame |"
echo "|---|---|---|---|---|"
presenter_row "depth 24, full screen 800 × 600" 24 800x600
presenter_row "depth 24, full screen, the plain 16-bit mode (FULLSCR_PLAIN_MODE=1)" 24 800x600 FULLSCR_PLAIN_MODE=1
presenter_row "depth 16, full screen" 16 800x600
presenter_row "screensaver mode, 1920 × 1080 × 24 (scene 1440 × 1080)" 24 1920x1080 in_saver_window
presenter_row "screensaver mode, 1920 × 1080 × 24, on sdl12-compat" 24 1920x1080 in_saver_window \
  LD_LIBRARY_PATH="$compat_dir"
fi

# --- The floors -----------------------------------------------------------

runs=${BENCH_RUNS:-5}
# Nanoseconds a process has run, its threads together: the scheduler's own
# count, where the user and system ticks of /proc/PID/stat are sampled at
# 10 ms (a tenth of a share of a few percent over 5 s).
# A process's count includes its children's, where it has any: the command
# that runs the program in a window, and relays its lines, stays its parent.
cpu_ns() {
  local pids=("$1") child
  for child in $(pgrep -P "$1"); do pids+=("$child"); done
  local pid
  for pid in "${pids[@]}"; do cat /proc/"$pid"/task/*/schedstat 2> /dev/null; done |
    awk '{s += $1} END {printf "%d\n", s}'
}

# On the display: runs a command, and prints the CPU share of one core that
# it and the X server took over $seconds s after a second of settling. With
# --after-ready first, the second counts from the command's first line (a
# floor's "ready": its record read and its first frame shown).
share_with_server() {
  local ready=
  if [ "$1" = --after-ready ]; then
    ready=$(mktemp "$work/ready.XXXXXX")
    shift
  fi
  "$@" > "${ready:-/dev/null}" 2>&1 &
  local measured=$!
  if [ -n "$ready" ]; then
    for ((wait = 0; wait < 600; wait++)); do
      [ -s "$ready" ] || ! kill -0 $measured 2> /dev/null && break
      sleep 0.05
    done
  fi
  sleep 1
  local before=$(( $(cpu_ns $measured) + $(cpu_ns "$XVFB_PID") ))
  sleep "$seconds"
  local after=$(( $(cpu_ns $measured) + $(cpu_ns "$XVFB_PID") ))
  kill -TERM $measured
  wait $measured || true
  [ -z "$ready" ] || rm -f "$ready"
  awk -v t=$(( after - before )) -v s="$seconds" 'BEGIN {printf "%.2f\n", 100 * t / 1e9 / s}'
}
export -f share_with_server cpu_ns
export work

# Median and range of the numbers on standard input.
summary() { sort -g | awk '{v[NR] = $1} END {printf "%.2f (%.2f–%.2f)", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
# The ratios of two clients' shares, run by run, summed up.
ratios() { paste -d ' ' "$work/shares.$1" "$work/shares.$2" | awk '{printf "%.4f\n", $1 / $2}' | summary; }
changes=() # what the damage floor replays, for each case

# One row: name, depth, screen size, picture size, then in_saver_window for
# a screensaver's window. Records the case's frames once, then measures the
# classic library, sdl12-compat, the damage floor and the whole-frame floor
# in each run, the order turned by one each run.
floor_row() {
  local name=$1 depth=$2 size=$3 picture=$4
  shift 4
  if [ -n "${BENCH_CASES:-}" ] && ! [[ $name =~ $BENCH_CASES ]]; then
    return
  fi
  local wrap=()
  if [ "${1:-}" = in_saver_window ]; then
    wrap=(--window "$work/saverwindow")
  fi
  local record="$work/frames.damage"
  build-bench/frame_bench capture --box "$picture" --depth "$depth" --frames $frames --out "$record" \
    > "$work/capture"
  changes+=("$(printf '| %s | %s | %s | %.0f %% | %s MiB |' "$name" "$(value path "$work/capture")" \
    "$(value changed_rows_per_frame "$work/capture")" \
    "$(awk -v c="$(value changed_bytes_per_frame "$work/capture")" -v b="$(value box_bytes "$work/capture")" \
      'BEGIN {print 100 * c / b}')" "$(value record_mib "$work/capture")")")
  local order=(classic compat damage whole) which
  for which in "${order[@]}"; do : > "$work/shares.$which"; done
  for ((run = 0; run < runs; run++)); do
    local turn
    for ((turn = 0; turn < 4; turn++)); do
      which=${order[(run + turn) % 4]}
      local client=()
      # Through the command, as the hosts run it: full screen it becomes the
      # program; in the daemon's window (XSCREENSAVER_WINDOW, which the
      # daemon sets) it runs the program and stays to relay its lines.
      local program=("$installed")
      if [ ${#wrap[@]} -gt 0 ]; then
        program=(bash -c 'XSCREENSAVER_WINDOW=$SDL_WINDOWID exec env -u SDL_WINDOWID "$@"' _ "$installed")
      fi
      case $which in
        classic) client=("${program[@]}") ;;
        compat) client=(env LD_LIBRARY_PATH="$compat_dir" "${program[@]}") ;;
        damage) client=(--after-ready build-bench/damage_floor "$record") ;;
        whole) client=(--after-ready build-bench/floor "${picture%x*}" "${picture#*x}") ;;
      esac
      scripts/xvfb.sh "$depth" "$size" "${wrap[@]}" -- bash -c 'share_with_server "$@"' _ "${client[@]}" \
        >> "$work/shares.$which"
    done
  done
  rm -f "$record"
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$name" \
    "$(summary < "$work/shares.classic")" "$(summary < "$work/shares.compat")" \
    "$(summary < "$work/shares.damage")" "$(summary < "$work/shares.whole")" \
    "$(ratios classic damage)" "$(ratios compat damage)" "$(ratios classic whole)" "$(ratios compat whole)" \
    "$(ratios compat classic)"
}

echo
echo "Against the floors, on private Xvfb displays: CPU share of one core of the program (or the floor) and the X"
echo "server together, over ${seconds} s after a second of settling; medians of ${runs} runs, with their range;"
echo "each run measures the four one after the other, each first in turn, and each ratio is the median of the"
echo "runs' own. The damage floor replays the case's frames recorded from the program's drawing ($frames"
echo "frames, round and round) and puts the whole rows that changed; the whole-frame floor puts every pixel:"
echo
echo "| case | classic + server | sdl12-compat + server | damage floor | whole-frame floor | classic / damage | sdl12-compat / damage | classic / whole | sdl12-compat / whole | sdl12-compat / classic |"
echo "|---|---|---|---|---|---|---|---|---|---|"
floor_row "full screen 800 × 600 × 16" 16 800x600 800x600
floor_row "full screen 800 × 600 × 24" 24 800x600 800x600
floor_row "full screen 1920 × 1080 × 24 (scene 1440 × 1080)" 24 1920x1080 1440x1080
floor_row "screensaver 1280 × 1024 × 24 (scene 1280 × 960)" 24 1280x1024 1280x960 in_saver_window
floor_row "screensaver 1920 × 1080 × 24 (scene 1440 × 1080)" 24 1920x1080 1440x1080 in_saver_window
floor_row "screensaver 3840 × 2160 × 24 (scene 2880 × 2160)" 24 3840x2160 2880x2160 in_saver_window

echo
echo "What the damage floor replays: the program's path for the case, and per frame the box rows that"
echo "changed and the bytes of their changed cache lines (of the box's), and the record's size:"
echo
echo "| case | the program's path | rows changed per frame | bytes changed per frame | record |"
echo "|---|---|---|---|---|"
for line in "${changes[@]}"; do echo "$line"; done
