#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite through CTest on a plain
# build (with a valgrind memcheck run) and again on a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded libFuzzer
# run over the image loading (FUZZ_SECONDS, default 60; 0 skips it), and last
# the plain suite once more on sdl12-compat, the SDL 1.2 that current
# distributions ship (the sanitizer and fuzz runs use the classic library).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFULLSCR_WERROR=$werror -DFULLSCR_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j 4 --timeout 300

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFULLSCR_WERROR=$werror -DFULLSCR_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j 4 --timeout 300

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFULLSCR_FUZZ=ON -DFULLSCR_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-fuzz --target sprite_fuzzer -j "$jobs"
  fuzz/run.sh build-fuzz "$fuzz_seconds"
fi

# Debian installs sdl12-compat beside the classic library; the loader takes it
# from there for this run only.
compat_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/sdl12-compat
LD_LIBRARY_PATH="$compat_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  ctest --test-dir build --output-on-failure -j 4 --timeout 300
