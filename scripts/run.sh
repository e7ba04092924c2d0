#!/usr/bin/env bash
# Sets up what building and running need, builds the program (without the
# tests, in build-run/) and starts it from the project's root, where img/ lives.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFULLSCR_TESTS=OFF -DFULLSCR_DEV_TOOLS=OFF
cmake --build build-run --target fullscr -j "$(nproc)"
exec build-run/fullscr
