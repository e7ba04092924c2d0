#!/usr/bin/env bash
# Runs the libFuzzer target for a while, then sorts what it found.
#   fuzz/run.sh BUILD_DIR SECONDS
# The target runs the image library's decoders in its own process, so it
# finds their crashes and hangs, of the kind kept in fuzz/crashers/. The
# program only ever runs a decoder in its trial child, where such a fault
# makes the image unreadable; those findings are listed and do not fail the
# run. A finding that decodes cleanly on its own is a fault in the program's
# conversion or drawing after decoding, and fails it.
set -euo pipefail
build=$1
seconds=$2
fuzzer=$build/sprite_fuzzer
rm -rf "$build/corpus" "$build/artifacts"
mkdir -p "$build/corpus" "$build/artifacts"
# A failed allocation returns null, as it does outside the sanitizer.
export ASAN_OPTIONS=allocator_may_return_null=1
# In fork mode a crash or hang ends one job, not the run. Its exit status is
# that of the last job, so the run is judged by its closing line and by what
# it found.
"$fuzzer" -seed=1 -max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -timeout=2 -rss_limit_mb=1024 -close_fd_mask=2 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$(dirname "$0")/corpus" 2>&1 | tee "$build/fuzz.log" || true
grep -q '^INFO: exiting:' "$build/fuzz.log" || { echo "the fuzzer did not run to its end"; exit 1; }

# A timeout found on a busy machine may be a decode that took just about the
# limit: it counts only when the whole run still hangs at twice the limit.
ours=0
for finding in "$build"/artifacts/*; do
  [ -e "$finding" ] || continue
  case $(basename "$finding") in
    timeout-*)
      if "$fuzzer" -timeout=4 -rss_limit_mb=1024 "$finding" >/dev/null 2>&1; then
        echo "slow, not hanging (a decode near the time limit): $finding"
        continue
      fi
      ;;
  esac
  if FUZZ_DECODE_ONLY=1 "$fuzzer" -timeout=2 -rss_limit_mb=1024 "$finding" >/dev/null 2>&1; then
    echo "FAULT after decoding: $finding"
    "$fuzzer" -timeout=2 -rss_limit_mb=1024 "$finding" 2>&1 | grep -E '^(==|    #)' | head -20 || true
    ours=$((ours + 1))
  else
    echo "in the image library's decoder (contained by the trial child): $finding"
  fi
done
[ "$ours" -eq 0 ]
