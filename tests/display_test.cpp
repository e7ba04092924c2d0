// The built program on private Xvfb servers, driven with xdotool as a user would.

#include "support/expected_scene.h"
#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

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

struct Input {
    const char* name;
    std::vector<std::string> xdotool;
    int eventType;
};

const Input inputs[] = {
    {"KeyPress", {"key", "space"}, SDL_KEYDOWN},
    {"MouseMotion", {"mousemove", "--sync", "123", "321"}, SDL_MOUSEMOTION},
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
    ChildProcess program(onDisplay(scratch, server));
    ASSERT_TRUE(program.waitForLines(frameLine, 1, 20.0)) << program.err();
    sleepSeconds(0.8);
    ASSERT_TRUE(program.running());

    ASSERT_EQ(server.xdotool(GetParam().xdotool), 0);
    ASSERT_EQ(program.wait(10.0), 0) << program.err();
    EXPECT_TRUE(contains(linesOfLastFrame(program.out()), eventLine(GetParam().eventType)));
    EXPECT_EQ(splitLines(program.out()).at(1), "[DEBUG] Got screen: 800x600");
}

INSTANTIATE_TEST_SUITE_P(Xvfb, InputAfterGrace, ::testing::ValuesIn(inputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputDuringGrace, IsLoggedAndIgnored)
{
    XServer server(16);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    // The clock stands at the start until the hold file appears, so every
    // input below arrives inside the first half second, however slow the machine.
    const std::string release = scratch.file("release-clock");
    useDrivenClock(options, {{"DRIVEN_CLOCK_HOLD", release}, {"DRIVEN_CLOCK_REAL_SLEEP", "1"}});
    ChildProcess program(options);
    ASSERT_TRUE(program.waitForLines(frameLine, 1, 20.0)) << program.err();

    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        ASSERT_EQ(server.xdotool(input.xdotool), 0);
        EXPECT_TRUE(program.waitForLines(eventLine(input.eventType), 1, 10.0));
    }
    sleepSeconds(0.3);
    EXPECT_TRUE(program.running());

    writeFile(release, "");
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
    ChildProcess program(onDisplay(scratch, server));
    ASSERT_TRUE(program.waitForLines(frameLine, 1, 20.0)) << program.err();
    sleepSeconds(0.8);

    ASSERT_EQ(server.xdotool({"keyup", "shift"}), 0);
    EXPECT_TRUE(program.waitForLines(eventLine(SDL_KEYUP), 1, 10.0));
    sleepSeconds(0.3);
    EXPECT_TRUE(program.running());

    ASSERT_EQ(server.xdotool({"click", "1"}), 0);
    EXPECT_EQ(program.wait(10.0), 0);
}

// --- What the screen shows --------------------------------------------

const unsigned seed = 20261220;
const int heldFrame = 310; // runners and the turbo run are on screen

struct ScreenCase {
    const char* name;
    int depth;
    std::vector<std::string> images;
};

void PrintTo(const ScreenCase& screenCase, std::ostream* out)
{
    *out << screenCase.name;
}

// Runs the program on the driven clock until `heldFrame`, holds it there for
// a screenshot, then lets it quit; expects status 0.
Screenshot shootHeldFrame(XServer& server, const ScratchDir& scratch, const std::string& workingDir)
{
    ProcessOptions options = onDisplay(scratch, server);
    options.workingDir = workingDir;
    std::map<std::string, std::string> settings = drivenClockSettings(seed, {});
    const std::string paused = scratch.file("paused");
    settings["DRIVEN_CLOCK_PAUSE_AT"] = std::to_string(heldFrame);
    settings["DRIVEN_CLOCK_PAUSE_FILE"] = paused;
    settings["DRIVEN_CLOCK_QUIT_AFTER"] = std::to_string(heldFrame + 1);
    useDrivenClock(options, settings);
    ChildProcess program(options);
    Screenshot shot = shootHeldFrame(server, program, paused);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
    return shot;
}

void expectScene(const Screenshot& shot, const std::string& imageFolder, const std::string& name)
{
    ExpectedScene expected(imageFolder, seed);
    expected.advanceTo(heldFrame);
    Screenshot composed = expected.compose();
    std::string first;
    int count = mismatches(dumped(shot), composed, first);
    EXPECT_EQ(count, 0) << "first " << first;
    if (count && std::getenv("PICTURE_TEST_KEEP")) {
        writePng(std::string(std::getenv("PICTURE_TEST_KEEP")) + "/" + name + "-shown.png", shot);
        writePng(std::string(std::getenv("PICTURE_TEST_KEEP")) + "/" + name + "-expected.png", composed);
    }
}

class ScreenOnX : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenOnX, ShowsTheSceneFullScreen)
{
    const ScreenCase& c = GetParam();
    XServer server(c.depth);
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.file("img"));
    for (const std::string& name : c.images)
        std::filesystem::copy_file(std::string(FULLSCR_SOURCE_DIR) + "/img/" + name, scratch.file("img/" + name));

    Screenshot shot = shootHeldFrame(server, scratch, scratch.path());
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    expectScene(shot, scratch.file("img"), c.name);
    if (c.images.size() < 3) {
        // With the far layer missing, black shows through the dunes' gaps.
        EXPECT_EQ(shot.at(5, 5), black);
    }
}

const ScreenCase screenCases[] = {
    {"Depth16", 16, {"BUBDRIV.EBF", "clouder.bmp", "SEEGRASS.BMP"}},
    {"Depth24", 24, {"BUBDRIV.EBF", "clouder.bmp", "SEEGRASS.BMP"}},
    {"Depth16WithoutFarLayer", 16, {"BUBDRIV.EBF", "SEEGRASS.BMP"}},
    {"Depth24WithoutFarLayer", 24, {"BUBDRIV.EBF", "SEEGRASS.BMP"}},
};

INSTANTIATE_TEST_SUITE_P(Xvfb, ScreenOnX, ::testing::ValuesIn(screenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Display, IsLeftUsableForTheNextRun)
{
    XServer server(16);
    ScratchDir first, second;
    ProcessOptions options = onDisplay(first, server);
    options.workingDir = FULLSCR_SOURCE_DIR;
    ChildProcess program(options);
    ASSERT_TRUE(program.waitForLines(frameLine, 1, 20.0)) << program.err();
    sleepSeconds(0.8);
    ASSERT_EQ(server.xdotool({"key", "Escape"}), 0);
    ASSERT_EQ(program.wait(10.0), 0);

    expectScene(shootHeldFrame(server, second, FULLSCR_SOURCE_DIR), std::string(FULLSCR_SOURCE_DIR) + "/img",
                "second-run");
}

// --- Signals -------------------------------------------------------------

class SignalAfterGrace : public ::testing::TestWithParam<int> {};

TEST_P(SignalAfterGrace, EndsTheProgramNormally)
{
    XServer server(16);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    options.workingDir = FULLSCR_SOURCE_DIR;
    ChildProcess program(options);
    ASSERT_TRUE(program.waitForLines(frameLine, 1, 20.0)) << program.err();
    sleepSeconds(0.8);
    const pid_t pid = program.pid();
    program.signal(GetParam());
    ASSERT_EQ(program.wait(10.0), 0) << program.err();
    EXPECT_TRUE(contains(linesOfLastFrame(program.out()), eventLine(SDL_QUIT)));
    EXPECT_EQ(program.err(), "");
    // Nothing is left behind: the process is gone.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, SignalAfterGrace, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

} // namespace
