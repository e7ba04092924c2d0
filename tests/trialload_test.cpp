#include "images/trialload.h"

#include "support/hostile.h"
#include "support/pictures.h"
#include "support/surfaces.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const std::string crashingGif = std::string(FULLSCR_SOURCE_DIR) + "/fuzz/crashers/gif-decoder-segv.gif";
const std::string hangingGif = std::string(FULLSCR_SOURCE_DIR) + "/fuzz/crashers/gif-decoder-hang.gif";
const std::function<bool()> never = [] { return false; };

class TrialLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startDummyVideo(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    ScratchDir scratch;
};

TEST_F(TrialLoad, HandsBackWhatTheDecoderMakesInThisProcess)
{
    Picture picture(5, 3, Rgb{10, 20, 30});
    picture.at(4, 2) = pureBlue;
    picture.at(0, 1) = {250, 240, 230};
    const std::string path = scratch.file("picture.bmp");
    writeBmp24(path, picture);

    DecodedImage fromChild, here;
    ASSERT_EQ(decodeInChild(path, true, fromChild, never), TrialResult::decoded);
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    ASSERT_EQ(decodeImage(file, true, here), DecodeResult::decoded);
    SDL_RWclose(file);
    EXPECT_EQ(fromChild.width, 5);
    EXPECT_EQ(fromChild.height, 3);
    EXPECT_EQ(fromChild.pixels, here.pixels);
    EXPECT_TRUE(childrenOf(getpid()).empty());
}

TEST_F(TrialLoad, AnyFailureOfTheChildOrItsMachineryMakesTheFileUnreadable)
{
    writeBmp24(scratch.file("good.bmp"), Picture(2, 2, black));
    struct Case {
        const char* name;
        std::string path;
        bool ignoreChildren; // SIGCHLD ignored: the child cannot be waited for
    } cases[] = {
        {"the decoder crashes", crashingGif, false},
        {"no such file", scratch.file("missing.bmp"), false},
        {"a good file, but the child is reaped by no one", scratch.file("good.bmp"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ignoreChildren)
            signal(SIGCHLD, SIG_IGN);
        DecodedImage image;
        EXPECT_EQ(decodeInChild(c.path, false, image, never), TrialResult::unreadable);
        signal(SIGCHLD, SIG_DFL);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST_F(TrialLoad, TooLargeNamesTheSize)
{
    writeBmp24(scratch.file("tall.bmp"), Picture(1, 8193, black));
    DecodedImage image;
    EXPECT_EQ(decodeInChild(scratch.file("tall.bmp"), false, image, never), TrialResult::tooLarge);
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.height, 8193);
}

TEST_F(TrialLoad, AbandonedLeavesNoChildBehind)
{
    // The decoder never returns on this file; the caller gives up after a few polls.
    int asked = 0;
    DecodedImage image;
    EXPECT_EQ(decodeInChild(hangingGif, false, image, [&] { return ++asked > 3; }), TrialResult::abandoned);
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(childrenOf(getpid()).empty());
}

// As the program is once a video library has started its threads: others
// running, one holding standard error's lock and allocating without end,
// and a descriptor open that is not closed on exec, as an X connection may
// be. The child must be a fresh start of this executable in its decoder
// mode: one thread, nothing open of the caller's.
TEST_F(TrialLoad, DecodesInAFreshProcessWhateverThreadsTheCallerHas)
{
    // Joined however the test ends: a thread left joinable would end the
    // test binary in a write to standard error, whose lock it holds.
    struct BusyThread {
        std::atomic<bool> stop{false};
        std::thread thread{[this] {
            flockfile(stderr);
            while (!stop)
                delete[] new char[64];
            funlockfile(stderr);
        }};
        ~BusyThread()
        {
            stop = true;
            thread.join();
        }
    };
    std::optional<BusyThread> busy;
    busy.emplace();
    const std::string inheritedPath = scratch.file("inherited");
    const int inherited = open(inheritedPath.c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");

    Picture picture(3, 2, Rgb{1, 2, 3});
    writeBmp24(scratch.file("small.bmp"), picture);
    DecodedImage image;
    EXPECT_EQ(decodeInChild(scratch.file("small.bmp"), false, image, never), TrialResult::decoded);
    EXPECT_EQ(image.width, 3);

    std::string seen;
    // The child may end at any moment while it is looked at.
    auto lookAtTheChild = [&] {
        std::error_code gone;
        for (pid_t child : childrenOf(getpid())) {
            const std::string proc = "/proc/" + std::to_string(child);
            if (std::filesystem::read_symlink(proc + "/exe", gone) != self || gone)
                continue;
            std::string threads;
            for (const std::string& line : splitLines(readFile(proc + "/status")))
                if (line.rfind("Threads:", 0) == 0)
                    threads = line;
            int inheritedOpen = 0;
            for (std::filesystem::directory_iterator entry(proc + "/fd", gone), end; !gone && entry != end;
                 entry.increment(gone))
                inheritedOpen += std::filesystem::read_symlink(entry->path(), gone) == inheritedPath ? 1 : 0;
            if (gone)
                continue;
            std::string commandLine = readFile(proc + "/cmdline");
            for (char& c : commandLine)
                c = c == '\0' ? ' ' : c;
            if (commandLine.find(hangingGif) != std::string::npos)
                seen = threads + ", " + std::to_string(inheritedOpen) + " inherited";
        }
        return !seen.empty();
    };
    EXPECT_EQ(decodeInChild(hangingGif, false, image, lookAtTheChild), TrialResult::abandoned);
    EXPECT_EQ(seen, "Threads:\t1, 0 inherited");
    busy.reset();
    close(inherited);
    EXPECT_TRUE(childrenOf(getpid()).empty());
}

} // namespace
