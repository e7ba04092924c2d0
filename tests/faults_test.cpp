// Faults of the machine, on the real program with its clock driven: long
// stalls, the wrap of the 32-bit tick counter, and video modes that fail.

#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A seed of its own: these runs check other frames than the picture test's.
const unsigned faultSeed = 7;

// One run of the program's clock. The schedule holds the tick count at the start, then pairs of a
// frame and the milliseconds the clock stalls there.
struct ClockCase {
    const char* name;
    ClockSchedule schedule;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes of the struct.
void PrintTo(const ClockCase& c, std::ostream* out)
{
    *out << c.name;
}

// Start values near 0xFFFFFFFF put the wrap inside the run: from 3000 ms below it, the counter
// passes zero after about 91 frames of 33 ms, before the first checked frame.
const ClockCase clockCases[] = {
    {"StallOfASecond", {0, {{100, 1000}, {330, 1000}}}},
    {"StallOfTenSeconds", {0, {{100, 10000}, {320, 10000}}}},
    {"StallOfAnHour", {0, {{100, 3600u * 1000}}}},
    {"AcrossTheTickWrap", {0xFFFFFFFFu - 3000, {}}},
    {"StallAcrossTheTickWrap", {0xFFFFFFFFu - 1000, {{60, 600000}}}},
};
// Clusters around the stalls at frames 100, 320 and 330. Keep the list ascending: the last entry
// also sets the quit frame, and one expected scene is advanced through them in turn.
const std::vector<int> checkedFrames = {99, 100, 101, 102, 103, 150, 321, 322, 331, 332, 400};

class ClockFaults : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockFaults, SceneKeepsItsRulesAndWorkPerFrameStaysBounded)
{
    const ClockCase& c = GetParam();
    ScratchDir scratch;
    Replay run;
    run.seed = faultSeed;
    run.schedule = c.schedule;
    run.frames = checkedFrames;
    run.quitAfter = checkedFrames.back();
    run.statsFile = scratch.file("stats.txt");
    const ReplayResult result = replay(run, programOptions(scratch, FULLSCR_SOURCE_DIR));
    ASSERT_EQ(result.status, 0) << result.err;

    // The model needs the same seed and schedule as the run, or its runners and time steps would
    // part from the program's.
    ExpectedScene expected(shippedImages, faultSeed, c.schedule);
    for (int frame : checkedFrames) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        expected.advanceTo(frame);
        EXPECT_TRUE(samePicture(result.frame(frame), expected.compose(), "frame-" + std::to_string(frame)));
    }

    // Two rows of tiles, four runners and the turbo sprite: never more blits than that.
    const int layerTiles = screenWidth / expected.sizes().layer1Width + 2 + screenWidth / expected.sizes().layer2Width + 2;
    // The bound for 800 pixels and a layer 300 wide would be 800 / 300 + 2 = 4 tiles in that row.
    std::istringstream stats(readFile(scratch.file("stats.txt")));
    int frameCount = 0;
    // Reading stops at the end of the file or at the first malformed row, so an empty file would
    // pass this loop; the count below catches that.
    for (long long frame, ticks, blits; stats >> frame >> ticks >> blits; ++frameCount)
        ASSERT_LE(blits, layerTiles + runnerCount + 1) << "frame " << frame;
    // Frames count from 0, so quitting after frame 400 leaves 401 rows.
    EXPECT_EQ(frameCount, checkedFrames.back() + 1) << "the frame that reads the quit request is drawn too";
}

INSTANTIATE_TEST_SUITE_P(Program, ClockFaults, ::testing::ValuesIn(clockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Compared with the whole of stderr, so an extra line fails a test just as a missing one does.
const std::string modeError = "[ERROR] Failed to set fullscreen video mode: video mode refused by the test\n";

TEST(VideoMode, FailingAtStartEndsWithOneLineAndStatusOne)
{
    ScratchDir scratch;
    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    DrivenClockSettings settings;
    settings.failVideoModeCall = 1;
    useDrivenClock(options, settings);
    EXPECT_EQ(runCommand(options, 30.0), 1);
    EXPECT_EQ(readFile(scratch.file("stderr.txt")), modeError);
    EXPECT_EQ(readFile(scratch.file("stdout.txt")), "[DEBUG] Attempting fullscreen 800x600\n");
}

TEST(VideoMode, AfterAResizeIsSetAgainAndAFailureEndsAtOnce)
{
    // Calls count from 1: the first sets the mode at start-up, the second follows the resize. With
    // -1 no call is refused.
    struct Case {
        const char* name;
        int failingCall;
        int status;
    } cases[] = {{"set again", -1, 0}, {"fails", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        Replay run;
        run.seed = faultSeed;
        // Frame 30 is past the half second in which input is ignored.
        run.resizeAt = 30;
        run.failVideoModeCall = c.failingCall;
        run.frames = {40};
        run.quitAfter = 40;
        const ReplayResult result = replay(run, programOptions(scratch, FULLSCR_SOURCE_DIR));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(countLines(result.out, "[DEBUG] Event type: 16"), 1);
        const std::vector<std::string> out = splitLines(result.out);
        ASSERT_FALSE(out.empty());
        if (c.status == 1) {
            EXPECT_EQ(result.err, modeError);
            EXPECT_EQ(out.back(), "[DEBUG] Event type: 16") << "leaves in the frame that read the event";
            // Frames 0 to 30 have started when the run ends, hence 31.
            EXPECT_EQ(countLines(result.out, "[DEBUG] Frame start"), 31);
            EXPECT_EQ(result.frames.count(40), 0u);
        } else {
            EXPECT_EQ(result.err, "");
            // No schedule is given here, as the run has none: setting the mode again must leave
            // the scene's timing and picture untouched.
            ExpectedScene expected(shippedImages, faultSeed);
            expected.advanceTo(40);
            EXPECT_TRUE(samePicture(result.frame(40), expected.compose(), "frame-40"));
        }
    }
}

} // namespace
