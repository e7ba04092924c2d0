// Faults of the machine, on the real program with its clock driven: long
// stalls, the wrap of the 32-bit tick counter, and video modes that fail.

#include "support/expected_scene.h"
#include "support/program.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const unsigned seed = 7;
const std::string shippedImages = std::string(FULLSCR_SOURCE_DIR) + "/img";

struct ClockCase {
    const char* name;
    ClockSchedule schedule;
};

void PrintTo(const ClockCase& c, std::ostream* out)
{
    *out << c.name;
}

const ClockCase clockCases[] = {
    {"StallOfASecond", {0, {{100, 1000}, {330, 1000}}}},
    {"StallOfTenSeconds", {0, {{100, 10000}, {320, 10000}}}},
    {"StallOfAnHour", {0, {{100, 3600u * 1000}}}},
    {"AcrossTheTickWrap", {0xFFFFFFFFu - 3000, {}}},
    {"StallAcrossTheTickWrap", {0xFFFFFFFFu - 1000, {{60, 600000}}}},
};
const std::vector<int> checkedFrames = {99, 100, 101, 102, 103, 150, 321, 322, 331, 332, 400};

class DrivenClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(DrivenClock, SceneKeepsItsRulesAndWorkPerFrameStaysBounded)
{
    const ClockCase& c = GetParam();
    ScratchDir scratch;
    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    std::map<std::string, std::string> settings = drivenClockSettings(seed, c.schedule);
    std::string frames;
    for (int frame : checkedFrames)
        frames += std::to_string(frame) + ",";
    settings["DRIVEN_CLOCK_DUMP_DIR"] = scratch.path();
    settings["DRIVEN_CLOCK_DUMP_FRAMES"] = frames;
    settings["DRIVEN_CLOCK_QUIT_AFTER"] = std::to_string(checkedFrames.back());
    settings["DRIVEN_CLOCK_STATS"] = scratch.file("stats.txt");
    useDrivenClock(options, settings);
    ASSERT_EQ(runCommand(options, 120.0), 0) << readFile(scratch.file("stderr.txt"));

    ExpectedScene expected(shippedImages, seed, c.schedule);
    for (int frame : checkedFrames) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        expected.advanceTo(frame);
        std::string first;
        Screenshot shown = readBmp(scratch.file("frame-" + std::to_string(frame) + ".bmp"));
        EXPECT_EQ(mismatches(shown, expected.compose(), first), 0) << "first " << first;
    }

    // Two rows of tiles, four runners and the turbo sprite: never more blits than that.
    const int layerTiles = screenWidth / expected.sizes().layer1Width + 2 + screenWidth / expected.sizes().layer2Width + 2;
    std::istringstream stats(readFile(scratch.file("stats.txt")));
    int frameCount = 0;
    for (long long flip, ticks, blits; stats >> flip >> ticks >> blits; ++frameCount)
        ASSERT_LE(blits, layerTiles + runnerCount + 1) << "frame " << flip;
    EXPECT_EQ(frameCount, checkedFrames.back() + 1) << "the frame that reads the quit request is drawn too";
}

INSTANTIATE_TEST_SUITE_P(Program, DrivenClock, ::testing::ValuesIn(clockCases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string modeError = "[ERROR] Failed to set fullscreen video mode: video mode refused by the test\n";

TEST(VideoMode, FailingAtStartEndsWithOneLineAndStatusOne)
{
    ScratchDir scratch;
    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    useDrivenClock(options, {{"DRIVEN_CLOCK_FAIL_MODE", "1"}});
    EXPECT_EQ(runCommand(options, 30.0), 1);
    EXPECT_EQ(readFile(scratch.file("stderr.txt")), modeError);
    EXPECT_EQ(readFile(scratch.file("stdout.txt")), "[DEBUG] Attempting fullscreen 800x600\n");
}

TEST(VideoMode, AfterAResizeIsSetAgainAndAFailureEndsAtOnce)
{
    struct Case {
        const char* name;
        const char* failingCall;
        int status;
    } cases[] = {{"set again", "", 0}, {"fails", "2", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
        options.setEnv["SDL_VIDEODRIVER"] = "dummy";
        // Frame 30 is past the half second in which input is ignored.
        useDrivenClock(options, {{"DRIVEN_CLOCK_TIME", std::to_string(seed)},
                                 {"DRIVEN_CLOCK_RESIZE_AT", "30"},
                                 {"DRIVEN_CLOCK_FAIL_MODE", c.failingCall},
                                 {"DRIVEN_CLOCK_QUIT_AFTER", "40"},
                                 {"DRIVEN_CLOCK_DUMP_DIR", scratch.path()},
                                 {"DRIVEN_CLOCK_DUMP_FRAMES", "40"}});
        EXPECT_EQ(runCommand(options, 30.0), c.status);
        std::vector<std::string> out = splitLines(readFile(scratch.file("stdout.txt")));
        EXPECT_EQ(countLines(readFile(scratch.file("stdout.txt")), "[DEBUG] Event type: 16"), 1);
        if (c.status == 1) {
            EXPECT_EQ(readFile(scratch.file("stderr.txt")), modeError);
            EXPECT_EQ(out.back(), "[DEBUG] Event type: 16") << "leaves in the frame that read the event";
            EXPECT_EQ(countLines(readFile(scratch.file("stdout.txt")), "[DEBUG] Frame start"), 31);
        } else {
            EXPECT_EQ(readFile(scratch.file("stderr.txt")), "");
            ExpectedScene expected(shippedImages, seed);
            expected.advanceTo(40);
            std::string first;
            EXPECT_EQ(mismatches(readBmp(scratch.file("frame-40.bmp")), expected.compose(), first), 0) << first;
        }
    }
}

} // namespace
