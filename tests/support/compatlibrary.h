#pragma once

// sdl12-compat, the SDL 1.2 built on SDL 2, where Debian installs it beside
// the classic library, for the tests that run the program on it whichever
// library the suite runs on.

#include <gtest/gtest.h>

#include <string>

// Its folder, for LD_LIBRARY_PATH: the one of the architecture built for.
const std::string compatLibraryDir = SDL12_COMPAT_DIR;

bool compatLibraryInstalled();
// CI=true in the environment: the machine was set up with everything the
// tests use.
bool runningInCi();

// Ends a test that needs sdl12-compat where it is not installed: skipped,
// but failed in CI, where a missing library must not pass for a skip.
#define SKIP_WITHOUT_COMPAT_LIBRARY()                                                                     \
    do {                                                                                                  \
        if (!compatLibraryInstalled()) {                                                                  \
            if (runningInCi())                                                                            \
                FAIL() << "sdl12-compat is not installed in " << compatLibraryDir;                        \
            GTEST_SKIP() << "sdl12-compat is not installed in " << compatLibraryDir;                      \
        }                                                                                                 \
    } while (false)
