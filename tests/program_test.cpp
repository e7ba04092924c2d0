// The built program, run as a user would start it, under the dummy video driver.

#include "support/program.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

ProcessOptions headless(const ScratchDir& scratch)
{
    ProcessOptions options = programOptions(scratch, scratch.path());
    options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    return options;
}

TEST(Program, WithoutImagesReportsEachAndRunsUntilTerminated)
{
    ScratchDir scratch;
    ChildProcess program(headless(scratch));
    ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", 1, 10.0)) << program.err();
    sleepSeconds(0.8); // past the half second in which input is ignored
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(10.0), 0);

    EXPECT_EQ(program.err(), "Failed to load image: img/BUBDRIV.EBF\n"
                             "Failed to load image: img/clouder.bmp\n"
                             "Failed to load image: img/SEEGRASS.BMP\n");
    std::vector<std::string> out = splitLines(program.out());
    ASSERT_GE(out.size(), 6u);
    std::vector<std::string> startUp(out.begin(), out.begin() + 6);
    EXPECT_EQ(startUp, (std::vector<std::string>{
                           "[DEBUG] Attempting fullscreen 800x600",
                           "[DEBUG] Got screen: 800x600",
                           "[ERROR] Sprite image failed to load!",
                           "[ERROR] Background 1 failed to load!",
                           "[ERROR] Background 2 failed to load!",
                           "[DEBUG] Frame start",
                       }));
    // The signal arrives as a quit request, the last event read.
    EXPECT_GE(countLines(program.out(), "[DEBUG] Frame start"), 10);
    EXPECT_EQ(countLines(program.out(), "[DEBUG] Event type: 12"), 1);
    EXPECT_EQ(out.back(), "[DEBUG] Event type: 12");
}

// Told that nobody reads them, the program makes no debug line; its other
// lines stay.
TEST(Program, MakesNoDebugLineWhenToldNobodyReadsThem)
{
    ScratchDir scratch;
    ProcessOptions options = headless(scratch);
    options.setEnv["FULLSCR_DEBUG_LINES"] = "0";
    DrivenClockSettings clock;
    clock.quitAfter = 40;
    useDrivenClock(options, clock);
    ASSERT_EQ(runCommand(options, 30.0), 0) << readFile(options.stderrPath);
    EXPECT_EQ(readFile(options.stdoutPath), "[ERROR] Sprite image failed to load!\n"
                                            "[ERROR] Background 1 failed to load!\n"
                                            "[ERROR] Background 2 failed to load!\n");
}

TEST(Program, EndsWithStatusOneWhenTheVideoLibraryCannotStart)
{
    ScratchDir scratch;
    ProcessOptions options = headless(scratch);
    options.setEnv["SDL_VIDEODRIVER"] = "x11";
    options.unsetEnv = {"DISPLAY"};
    EXPECT_EQ(runCommand(options, 10.0), 1);
    EXPECT_EQ(readFile(options.stdoutPath), "");
}

} // namespace
