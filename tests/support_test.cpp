// The test harness itself, where a fault of its own would hide faults of the
// program or leave processes behind.

#include "support/clocksettings.h"
#include "support/pictures.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace {

// Gone, or a zombie that nobody reaps: either way no longer running.
bool ended(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The line reads "42 (name) S ...", and the name may itself hold spaces and brackets, so the
    // state is found from the last bracket: two characters on, past the space.
    const size_t name = stat.rfind(')');
    return stat.empty() || (name != std::string::npos && stat.compare(name + 2, 1, "Z") == 0);
}

// The sleeper is the shell's child and not the test's, so it cannot be waited for here; its pid
// comes through a file and its state from /proc. The inner block ends the ChildProcess, whose
// destructor is what is tested, while the pid outlives it.
TEST(ChildProcess, LeavesNothingOfItsProcessGroupBehind)
{
    struct Case {
        const char* name;
        const char* script; // starts a sleep of its own and writes its pid to $0
        bool reapLeaderFirst;
    } cases[] = {
        {"the child still running", "sleep 300 & echo $! > \"$0\"; wait", false},
        {"the child ended, what it started still running", "sleep 300 & echo $! > \"$0\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string pidFile = scratch.file("pid");
        pid_t sleeper = 0;
        {
            ProcessOptions options;
            options.argv = {"/bin/sh", "-c", c.script, pidFile};
            ChildProcess child(options);
            // Up to ten seconds (1000 times 0.01) for a whole line, as a pid without its newline
            // may be cut short.
            for (int i = 0; i < 1000 && readFile(pidFile).find('\n') == std::string::npos; ++i)
                sleepSeconds(0.01);
            sleeper = pid_t(std::atoi(readFile(pidFile).c_str()));
            // atoi gives 0 for an empty file, and kill with pid 0 further down would signal the
            // test's own process group.
            ASSERT_GT(sleeper, 0);
            // Here the shell has been reaped before the destructor runs, and only the sleep is
            // left in its group.
            if (c.reapLeaderFirst) {
                ASSERT_EQ(child.wait(20.0), 0);
            }
            // Had the sleeper ended by itself, the check after the block would prove nothing.
            ASSERT_FALSE(ended(sleeper));
        }
        // A killed process takes a moment to go, so it gets up to five seconds.
        for (int i = 0; i < 500 && !ended(sleeper); ++i)
            sleepSeconds(0.01);
        EXPECT_TRUE(ended(sleeper));
        if (!ended(sleeper))
            kill(sleeper, SIGKILL);
    }
}

TEST(DrivenClockSettings, ReachTheClockThroughTheEnvironmentUnchanged)
{
    DrivenClockSettings sent;
    // Above 2147483647, so reading it as a signed 32-bit number would not bring it back.
    sent.seed = 4000000000u;
    // The start is 1000 below the largest 32-bit value, and two stalls show that the list is split
    // and joined again.
    sent.schedule = {0xFFFFFFFFu - 1000, {{60, 600000}, {100, 3600u * 1000}}};
    sent.quitAfter = 331;
    sent.resizeAt = 30;
    sent.failVideoModeCall = 2;
    sent.dumpDir = "/tmp/dumps";
    sent.dumpFrames = {1, 2, 310};
    sent.statsFile = "/tmp/stats.txt";
    sent.holdAt = {0, 310};
    sent.holdFile = "/tmp/held";
    sent.realSleep = true;

    const std::map<std::string, std::string> environment = environmentOf(sent);
    // Stands in for getenv, with null for a name that is not set. The pointers reach into the map,
    // which therefore has to outlive the call.
    const DrivenClockSettings read = settingsFrom([&](const char* name) -> const char* {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(read.seed, sent.seed);
    EXPECT_EQ(read.schedule.start, sent.schedule.start);
    EXPECT_EQ(read.schedule.stalls, sent.schedule.stalls);
    EXPECT_EQ(read.quitAfter, sent.quitAfter);
    EXPECT_EQ(read.resizeAt, sent.resizeAt);
    EXPECT_EQ(read.failVideoModeCall, sent.failVideoModeCall);
    EXPECT_EQ(read.dumpDir, sent.dumpDir);
    EXPECT_EQ(read.dumpFrames, sent.dumpFrames);
    EXPECT_EQ(read.statsFile, sent.statsFile);
    EXPECT_EQ(read.holdAt, sent.holdAt);
    EXPECT_EQ(read.holdFile, sent.holdFile);
    EXPECT_EQ(read.realSleep, sent.realSleep);

    // What the scripts set by hand, and nothing at all.
    const std::map<std::string, std::string> byHand = {{"DRIVEN_CLOCK_STALLS", "30:5000,"},
                                                       {"DRIVEN_CLOCK_QUIT_AFTER", "60"}};
    const DrivenClockSettings scripted = settingsFrom([&](const char* name) -> const char* {
        auto found = byHand.find(name);
        return found == byHand.end() ? nullptr : found->second.c_str();
    });
    // The comma at the end of "30:5000," adds no second stall.
    EXPECT_EQ(scripted.schedule.stalls, (std::map<int, std::uint32_t>{{30, 5000}}));
    EXPECT_EQ(scripted.quitAfter, 60);
    // From here on the values are the defaults for names that were not set.
    EXPECT_EQ(scripted.seed, 1000000000u);
    EXPECT_EQ(scripted.resizeAt, -1);
    EXPECT_TRUE(scripted.holdAt.empty());
}

TEST(Pictures, CompareAtTheScreensPrecisionAndKeepWhatDiffers)
{
    ScratchDir keep;
    setenv("PICTURE_TEST_KEEP", keep.path().c_str(), 1);
    const Picture expected(4, 3, Rgb{0x80, 0x40, 0x20});

    // A library that widens 5-6-5 colours fills the low bits: not a difference.
    Picture widened = expected;
    // Fills only bits that 5-6-5 drops: 0x80 becomes 0x87, still 16 in its top five bits, and 0x40
    // becomes 0x43, still 16 in its top six.
    for (Rgb& c : widened.pixels)
        c = Rgb{std::uint8_t(c.r | 0x07), std::uint8_t(c.g | 0x03), std::uint8_t(c.b | 0x07)};
    EXPECT_TRUE(samePicture(widened, expected, "widened"));
    // Pictures that match leave no files.
    EXPECT_TRUE(std::filesystem::is_empty(keep.path()));

    Picture wrong = expected;
    // 0x40 >> 2 is 16 and 0x44 >> 2 is 17, the smallest difference that must count.
    wrong.at(2, 1).g = 0x44; // one step of the six green bits
    const ::testing::AssertionResult result = samePicture(wrong, expected, "wrong");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 pixels differ, the first at 2,1"), std::string::npos)
        << result.message();
    // The kept files are named after the suite, the test and the name given to samePicture, so
    // renaming this test means changing this string too.
    const std::string kept = keep.file("Pictures.CompareAtTheScreensPrecisionAndKeepWhatDiffers-wrong-");
    EXPECT_TRUE(std::filesystem::exists(kept + "shown.png"));
    EXPECT_TRUE(std::filesystem::exists(kept + "expected.png"));

    // One row fewer: pictures of different sizes never match, whatever their colours.
    EXPECT_FALSE(samePicture(Picture(4, 2, black), expected, "smaller"));
    // Later tests in this process must not keep pictures in this folder. The checks above are
    // EXPECT and not ASSERT, so a failed one still gets here.
    unsetenv("PICTURE_TEST_KEEP");
}

TEST(Pictures, WritingWhereNothingCanBeWrittenFails)
{
    ScratchDir scratch;
    // The parent folder does not exist, which stops even root, whom file permissions would not.
    const std::string nowhere = scratch.file("no-such-folder/picture");
    const Picture picture(2, 2, pureBlue);
    EXPECT_THROW(writeBmp24(nowhere + ".bmp", picture), std::runtime_error);
    EXPECT_THROW(writeBmp8(nowhere + ".bmp", picture), std::runtime_error);
    EXPECT_THROW(writePng(nowhere + ".png", picture), std::runtime_error);
}

} // namespace
