// The built program on private Xvfb servers, driven with xdotool as a user would.

#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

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

} // namespace
