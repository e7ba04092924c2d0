#include "images/trialload.h"

#include "support/hostile.h"
#include "support/pictures.h"
#include "support/surfaces.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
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
// be. Says how many threads the decoder child has and how many descriptors
// above 2 besides the file it decodes, once it is at work on a file it
// never finishes.
std::string whatTheDecoderHas(const ScratchDir& scratch)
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
    const int inherited = open(scratch.file("inherited").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");

    std::string seen;
    // The child may end at any moment while it is looked at.
    auto lookAtTheChild = [&] {
        std::error_code gone;
        for (pid_t child : childrenOf(getpid())) {
            const std::string proc = "/proc/" + std::to_string(child);
            if (std::filesystem::read_symlink(proc + "/exe", gone) != self || gone)
                continue;
            std::string commandLine = readFile(proc + "/cmdline");
            for (char& c : commandLine)
                c = c == '\0' ? ' ' : c;
            if (commandLine.find(hangingGif) == std::string::npos)
                continue;
            std::string threads;
            for (const std::string& line : splitLines(readFile(proc + "/status")))
                if (line.rfind("Threads:", 0) == 0)
                    threads = line;
            int others = 0;
            bool decoding = false;
            for (std::filesystem::directory_iterator entry(proc + "/fd", gone), end; !gone && entry != end;
                 entry.increment(gone)) {
                const bool file = std::filesystem::read_symlink(entry->path(), gone) == hangingGif;
                decoding = decoding || file;
                others += !file && std::stoi(entry->path().filename().string()) > 2 ? 1 : 0;
            }
            if (!gone && decoding)
                seen = threads + ", " + std::to_string(others) + " other above 2";
        }
        return !seen.empty();
    };
    DecodedImage image;
    const TrialResult result = decodeInChild(hangingGif, false, image, lookAtTheChild);
    busy.reset();
    close(inherited);
    return result == TrialResult::abandoned ? seen : "no answer";
}

TEST_F(TrialLoad, DecodesInAFreshProcessWhateverThreadsTheCallerHas)
{
    Picture picture(3, 2, Rgb{1, 2, 3});
    writeBmp24(scratch.file("small.bmp"), picture);
    DecodedImage image;
    EXPECT_EQ(decodeInChild(scratch.file("small.bmp"), false, image, never), TrialResult::decoded);
    EXPECT_EQ(image.width, 3);

    EXPECT_EQ(whatTheDecoderHas(scratch), "Threads:\t1, 0 other above 2");
    EXPECT_TRUE(childrenOf(getpid()).empty());
}

// From here on close_range fails in this process and its children, as on a
// kernel before 5.9 or under a seccomp policy that does not know the call.
bool refuseCloseRange()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{sizeof program / sizeof *program, program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0
           && syscall(__NR_close_range, 1000u, 1000u, 0u) == -1 && errno == ENOSYS;
}

// In a process of its own, as the refusal cannot be taken back.
TEST_F(TrialLoad, LeavesTheChildNothingOfTheCallersWhereCloseRangeFails)
{
    EXPECT_EXIT(
        {
            if (!refuseCloseRange()) {
                std::fputs("close_range could not be refused\n", stderr);
                std::_Exit(2);
            }
            const std::string seen = whatTheDecoderHas(scratch);
            std::fprintf(stderr, "the decoder has %s\n", seen.c_str());
            std::_Exit(seen == "Threads:\t1, 0 other above 2" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
