// Memory that runs out where nothing catches it, once the process is
// prepared as the program prepares it: one line and status 1, not an abort.

#include "shell/startup.h"

#include <gtest/gtest.h>

#include <new>

namespace {

void allocationFails()
{
    throw std::bad_alloc();
}

// Through a function that may not throw: std::terminate at once, with no
// handler of the test's own on the way.
void holdsNoHandler(void (*failing)()) noexcept
{
    failing();
}

[[noreturn]] void runOutUncaught()
{
    prepareProcess();
    holdsNoHandler(allocationFails);
    std::_Exit(3);
}

TEST(OutOfMemory, UncaughtEndsWithOneLineAndStatusOne)
{
    EXPECT_EXIT(runOutUncaught(), ::testing::ExitedWithCode(1), "^\\[ERROR\\] Out of memory\n$");
}

} // namespace
