// The built program on private Xvfb servers, driven with xdotool as a user would.

#include "images/sceneimages.h"
#include "shell/framerules.h"

#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

const std::string frameLine = "[DEBUG] Frame start";

std::string eventLine(int type)
{
    return "[DEBUG] Event type: " + std::to_string(type);
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

ProcessOptions onDisplay(const ScratchDir& scratch, const XServer& server)
{
    ProcessOptions options = programOptions(scratch, scratch.path());
    options.setEnv["DISPLAY"] = server.display();
    options.unsetEnv = {"SDL_VIDEODRIVER"};
    return options;
}

// The first frame that reads input after the grace period on the driven
// clock, where frame n starts (n - 1) frame budgets after start-up.
constexpr int firstFrameAfterGrace = 1 + (int(inputGraceMs) + frameBudgetMs - 1) / frameBudgetMs;

// On the driven clock, its frames still paced by real sleeps: a test gets
// past the grace period by counting frames, however slow the machine.
ProcessOptions pacedOnDrivenClock(ProcessOptions options)
{
    DrivenClockSettings settings;
    settings.realSleep = true;
    useDrivenClock(options, settings);
    return options;
}

struct Input {
    const char* name;
    std::vector<std::string> xdotool;
    int eventType;
};

const Input inputs[] = {
    {"KeyPress", {"key", "space"}, SDL_KEYDOWN},
    // A relative move, as a real mouse makes: with the cursor hidden in full
    // screen, the SDL 1.2 built on SDL2 reads relative motion only, and an
    // absolute warp of the pointer gives it no event.
    {"MouseMotion", {"mousemove_relative", "--sync", "10", "10"}, SDL_MOUSEMOTION},
    {"ButtonPress", {"click", "1"}, SDL_MOUSEBUTTONDOWN},
};

void PrintTo(const Input& input, std::ostream* out)
{
    *out << input.name;
}

class InputAfterGrace : public ::testing::TestWithParam<Input> {};

TEST_P(InputAfterGrace, EndsTheProgramInTheFrameThatReadsIt)
{
    XServer server(16);
    ScratchDir scratch;
    ChildProcess program(pacedOnDrivenClock(onDisplay(scratch, server)));
    ASSERT_TRUE(program.waitForLines(frameLine, firstFrameAfterGrace, 20.0)) << program.err();
    ASSERT_TRUE(program.running());

    ASSERT_EQ(server.xdotool(GetParam().xdotool), 0);
    ASSERT_EQ(program.wait(10.0), 0) << program.err();
    EXPECT_TRUE(contains(linesOfLastFrame(program.out()), eventLine(GetParam().eventType)));
    // The screen's line follows the attempt, after the line that says where
    // the scene goes where the presenter converts it (on sdl12-compat).
    const std::vector<std::string> lines = splitLines(program.out());
    const size_t screenLine = lines.at(1).rfind("[DEBUG] Showing the scene at ", 0) == 0 ? 2 : 1;
    EXPECT_EQ(lines.at(screenLine), "[DEBUG] Got screen: 800x600");
}

INSTANTIATE_TEST_SUITE_P(Xvfb, InputAfterGrace, ::testing::ValuesIn(inputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputDuringGrace, IsLoggedAndIgnored)
{
    XServer server(16);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    // The program is held at its start until the hold file goes, so every
    // input below arrives inside the first half second, however slow the machine.
    DrivenClockSettings clock;
    clock.holdAt = {0};
    clock.holdFile = scratch.file("held");
    clock.realSleep = true;
    useDrivenClock(options, clock);
    ChildProcess program(options);
    ASSERT_TRUE(program.waitForLines(frameLine, 1, 20.0)) << program.err();

    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        // The library may report a motion of its own at start-up: wait for
        // one line more than there is before the input.
        const int before = countLines(program.out(), eventLine(input.eventType));
        ASSERT_EQ(server.xdotool(input.xdotool), 0);
        EXPECT_TRUE(program.waitForLines(eventLine(input.eventType), before + 1, 10.0));
    }
    sleepSeconds(0.3);
    EXPECT_TRUE(program.running());

    ASSERT_EQ(std::remove(clock.holdFile.c_str()), 0);
    ASSERT_TRUE(program.waitForLines(frameLine, countLines(program.out(), frameLine) + 20, 20.0));
    ASSERT_TRUE(program.running());
    ASSERT_EQ(server.xdotool({"key", "space"}), 0);
    EXPECT_EQ(program.wait(10.0), 0);
}

TEST(KeyRelease, AloneDoesNotEndTheProgram)
{
    XServer server(16);
    ScratchDir scratch;
    // Held down before the program starts, so only its release reaches the program.
    ASSERT_EQ(server.xdotool({"keydown", "shift"}), 0);
    ChildProcess program(pacedOnDrivenClock(onDisplay(scratch, server)));
    ASSERT_TRUE(program.waitForLines(frameLine, firstFrameAfterGrace, 20.0)) << program.err();

    ASSERT_EQ(server.xdotool({"keyup", "shift"}), 0);
    EXPECT_TRUE(program.waitForLines(eventLine(SDL_KEYUP), 1, 10.0));
    sleepSeconds(0.3);
    EXPECT_TRUE(program.running());

    ASSERT_EQ(server.xdotool({"click", "1"}), 0);
    EXPECT_EQ(program.wait(10.0), 0);
}

// --- What the screen shows --------------------------------------------

struct ScreenCase {
    const char* name;
    int depth;
    std::vector<std::string> images;
};

void PrintTo(const ScreenCase& screenCase, std::ostream* out)
{
    *out << screenCase.name;
}

// The program on `server` from `workingDir`, held at `heldFrame` for a
// screenshot, then asked to quit.
ReplayResult showHeldFrame(XServer& server, const ScratchDir& scratch, const std::string& workingDir)
{
    Replay run;
    run.frames = {heldFrame};
    run.quitAfter = heldFrame + 1;
    ProcessOptions options = onDisplay(scratch, server);
    options.workingDir = workingDir;
    return replayOnDisplay(run, options, server);
}

Picture expectedHeldFrame(const std::string& imageFolder)
{
    ExpectedScene expected(imageFolder, replaySeed);
    expected.advanceTo(heldFrame);
    return expected.compose();
}

class ScreenOnX : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenOnX, ShowsTheSceneFullScreen)
{
    const ScreenCase& c = GetParam();
    XServer server(c.depth);
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.file("img"));
    for (const std::string& name : c.images)
        std::filesystem::copy_file(shippedImages + "/" + name, scratch.file("img/" + name));

    const ReplayResult result = showHeldFrame(server, scratch, scratch.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.images.size() < 3 ? "Failed to load image: img/clouder.bmp\n" : "");
    const Picture& shot = result.frame(heldFrame);
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    EXPECT_TRUE(samePicture(shot, expectedHeldFrame(scratch.file("img")), c.name));
    if (c.images.size() < 3) {
        // With the far layer missing, black shows through the dunes' gaps.
        EXPECT_EQ(shot.at(5, 5), black);
    }
}

const ScreenCase screenCases[] = {
    {"Depth16", 16, {spriteFile, layer1File, layer2File}},
    {"Depth24", 24, {spriteFile, layer1File, layer2File}},
    {"Depth16WithoutFarLayer", 16, {spriteFile, layer2File}},
    {"Depth24WithoutFarLayer", 24, {spriteFile, layer2File}},
};

INSTANTIATE_TEST_SUITE_P(Xvfb, ScreenOnX, ::testing::ValuesIn(screenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Display, IsLeftUsableForTheNextRun)
{
    XServer server(16);
    ScratchDir first, second;
    ProcessOptions options = onDisplay(first, server);
    options.workingDir = FULLSCR_SOURCE_DIR;
    ChildProcess program(pacedOnDrivenClock(options));
    ASSERT_TRUE(program.waitForLines(frameLine, firstFrameAfterGrace, 20.0)) << program.err();
    ASSERT_EQ(server.xdotool({"key", "Escape"}), 0);
    ASSERT_EQ(program.wait(10.0), 0);

    const ReplayResult again = showHeldFrame(server, second, FULLSCR_SOURCE_DIR);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_TRUE(samePicture(again.frame(heldFrame), expectedHeldFrame(shippedImages), "second-run"));
}

// --- Signals -------------------------------------------------------------

class SignalAfterGrace : public ::testing::TestWithParam<int> {};

TEST_P(SignalAfterGrace, EndsTheProgramNormally)
{
    XServer server(16);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    options.workingDir = FULLSCR_SOURCE_DIR;
    ChildProcess program(pacedOnDrivenClock(options));
    ASSERT_TRUE(program.waitForLines(frameLine, firstFrameAfterGrace, 20.0)) << program.err();
    const pid_t pid = program.pid();
    program.signal(GetParam());
    ASSERT_EQ(program.wait(10.0), 0) << program.err();
    EXPECT_TRUE(contains(linesOfLastFrame(program.out()), eventLine(SDL_QUIT)));
    EXPECT_EQ(program.err(), "");
    // Nothing is left behind: no process of the program's group remains,
    // such as a trial load of an image.
    EXPECT_FALSE(processGroupExists(pid));
}

INSTANTIATE_TEST_SUITE_P(Xvfb, SignalAfterGrace, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

} // namespace
