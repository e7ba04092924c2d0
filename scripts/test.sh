#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFULLSCR_WERROR=$werror
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j 4 --timeout 300
