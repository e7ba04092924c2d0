#!/usr/bin/env bash
# Sets up, builds and starts the program from the project's root, where img/ lives.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target fullscr -j "$(nproc)"
exec build/fullscr
