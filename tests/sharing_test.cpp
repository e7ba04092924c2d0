// The program as one client among others of an X server: it starts on a
// server that resets when its last client leaves, the memory it shares with
// the server is its user's alone and goes with it, and in an IPC namespace
// other than the server's it still shows the scene, on both libraries.

#include "support/compatlibrary.h"
#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Library {
    const char* name;
    std::string directory; // for LD_LIBRARY_PATH; empty for the classic one
};

const Library libraries[] = {{"Classic", ""}, {"Compat", compatLibraryDir}};
// Whichever the suite itself runs with (it runs once on each).
const Library suitesLibrary{"TheSuites", ""};

void PrintTo(const Library& library, std::ostream* out)
{
    *out << library.name;
}

ProcessOptions onDisplay(const ScratchDir& scratch, const XServer& server, const Library& library)
{
    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["DISPLAY"] = server.display();
    options.unsetEnv = {"SDL_VIDEODRIVER", "SDL_WINDOWID"};
    if (&library != &suitesLibrary && library.directory.empty())
        options.unsetEnv.push_back("LD_LIBRARY_PATH");
    if (!library.directory.empty()) {
        options.setEnv["LD_LIBRARY_PATH"] = library.directory;
        options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    }
    return options;
}

unsigned long rootWindowOf(const XServer& server)
{
    Display* display = XOpenDisplay(server.display().c_str());
    if (!display)
        throw std::runtime_error("cannot open " + server.display());
    const unsigned long root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}

// --- A server that resets ---------------------------------------------------

enum class Where { fullScreen, rootWindow };

struct StartCase {
    const char* name;
    Where where;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

const StartCase startCases[] = {{"FullScreen", Where::fullScreen}, {"InTheRootWindow", Where::rootWindow}};

class OnAResettingServer : public ::testing::TestWithParam<std::tuple<StartCase, Library>> {};

// The server resets whenever the last client leaves: between two runs, and
// between any two connections of one run that do not overlap.
TEST_P(OnAResettingServer, EveryStartSucceeds)
{
    const auto& [c, library] = GetParam();
    if (!library.directory.empty())
        SKIP_WITHOUT_COMPAT_LIBRARY();
    XServer server(24, 1024, 768, ServerReset::whenLastClientLeaves);
    // The root window keeps its id across resets.
    const unsigned long root = rootWindowOf(server);
    constexpr int starts = 100;
    for (int start = 1; start <= starts; ++start) {
        ScratchDir scratch;
        ProcessOptions options = onDisplay(scratch, server, library);
        if (c.where == Where::rootWindow)
            options.setEnv["SDL_WINDOWID"] = std::to_string(root);
        // On the real clock: the server's reset is a race with the library's start.
        ChildProcess run(options);
        if (run.waitForLines("[DEBUG] Frame start", 1, 60.0))
            run.signal(SIGTERM);
        const int status = run.wait(60.0);
        ASSERT_EQ(status, 0) << "start " << start << " of " << starts << ": " << run.err();
        ASSERT_EQ(run.err(), "") << "start " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, OnAResettingServer,
                         ::testing::Combine(::testing::ValuesIn(startCases), ::testing::ValuesIn(libraries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// --- Shared memory ----------------------------------------------------------

struct Segment {
    int id;
    unsigned mode;
};

// The System V segments that `pid` made, as the kernel lists them.
std::vector<Segment> segmentsMadeBy(pid_t pid)
{
    std::istringstream table(readFile("/proc/sysvipc/shm"));
    std::string header;
    std::getline(table, header);
    std::vector<Segment> made;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key, id, size, creator;
        unsigned mode;
        if (fields >> key >> id >> std::oct >> mode >> std::dec >> size >> creator && creator == pid)
            made.push_back({int(id), mode});
    }
    return made;
}

struct PathCase {
    const char* name;
    int depth, width, height;
    bool inAWindow;
};

// The library's screen drawn into and shown by it; converted; fitted to a
// larger screen; in a host's window.
const PathCase pathCases[] = {
    {"Direct", 16, 800, 600, false},
    {"Converted", 24, 800, 600, false},
    {"Fitted", 24, 1024, 768, false},
    {"InAWindow", 24, 1024, 768, true},
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedMemory : public ::testing::TestWithParam<std::tuple<PathCase, Library>> {};

TEST_P(SharedMemory, IsTheUsersAloneAndGoesWithTheProgram)
{
    const auto& [c, library] = GetParam();
    if (!library.directory.empty())
        SKIP_WITHOUT_COMPAT_LIBRARY();
    XServer server(c.depth, c.width, c.height);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server, library);
    if (c.inAWindow)
        options.setEnv["SDL_WINDOWID"] = std::to_string(rootWindowOf(server));
    const std::string hold = scratch.file("hold");
    DrivenClockSettings clock;
    clock.holdAt = {5};
    clock.holdFile = hold;
    clock.realSleep = true;
    useDrivenClock(options, clock);
    ChildProcess run(options);
    for (int i = 0; i < 3000 && run.running() && !fs::exists(hold); ++i)
        sleepSeconds(0.01);
    ASSERT_TRUE(fs::exists(hold)) << "never reached its fifth frame: " << run.err();

    for (const Segment& segment : segmentsMadeBy(run.pid()))
        EXPECT_EQ(segment.mode & 077, 0u) << "segment " << segment.id << " has mode " << std::oct << segment.mode;
    run.signal(SIGKILL);
    run.wait(10.0);
    // The server lets go of a client's segments once it sees the connection gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!segmentsMadeBy(run.pid()).empty() && std::chrono::steady_clock::now() < deadline)
        sleepSeconds(0.01);
    EXPECT_TRUE(segmentsMadeBy(run.pid()).empty()) << "a segment outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Xvfb, SharedMemory,
                         ::testing::Combine(::testing::ValuesIn(pathCases), ::testing::ValuesIn(libraries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// In an IPC namespace other than the server's, a segment id the program
// hands the server names nothing of the program's there, and here another
// process's memory: the server's namespace holds a stranger's segment of
// the first id the program's gets.
class InAnotherIpcNamespace : public ::testing::TestWithParam<std::tuple<PathCase, Library>> {};

TEST_P(InAnotherIpcNamespace, ShowsTheScene)
{
    const auto& [c, library] = GetParam();
    if (!library.directory.empty())
        SKIP_WITHOUT_COMPAT_LIBRARY();
    if (geteuid() != 0)
        GTEST_SKIP() << "a namespace of its own needs root";
    XServer server(c.depth, c.width, c.height, ServerReset::never, ServerIpc::ownWithAStrangersSegment);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server, library);
    options.argv = {"/usr/bin/unshare", "--ipc", FULLSCR_PROGRAM};
    Replay run;
    run.frames = {heldFrame};
    run.quitAfter = heldFrame + 1;
    const ReplayResult result = replayOnDisplay(run, options, server);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ExpectedScene expected(shippedImages, replaySeed);
    expected.advanceTo(heldFrame);
    EXPECT_TRUE(samePicture(result.frame(heldFrame), expected.compose(), std::string(c.name) + library.name));
}

// The scene's own size, where the picture is the scene's to the pixel.
INSTANTIATE_TEST_SUITE_P(Xvfb, InAnotherIpcNamespace,
                         ::testing::Combine(::testing::Values(pathCases[0], pathCases[1]),
                                            ::testing::ValuesIn(libraries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// --- Input without grabs ----------------------------------------------------

// The full screen holds no grab, so that a screen locker can take the
// keyboard and pointer; the keyboard's focus keeps a key from the window
// that had it before: it is the program's, never the one below. (On the
// library the suite runs with.)
TEST(FullScreen, TakesTheKeysAndLeavesTheWindowBelowNone)
{
    XServer server(16);
    Display* below = XOpenDisplay(server.display().c_str());
    ASSERT_NE(below, nullptr);
    const Window window = XCreateSimpleWindow(below, DefaultRootWindow(below), 0, 0, 800, 600, 0, 0, 0);
    XSelectInput(below, window, KeyPressMask | KeyReleaseMask);
    XMapWindow(below, window);
    XSync(below, False);
    XSetInputFocus(below, window, RevertToPointerRoot, CurrentTime);
    XSync(below, False);

    ScratchDir scratch;
    ChildProcess program(onDisplay(scratch, server, suitesLibrary));
    // Past the half second in which input is ignored.
    ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", 30, 20.0)) << program.err();
    ASSERT_EQ(server.xdotool({"key", "space"}), 0);
    EXPECT_EQ(program.wait(10.0), 0) << program.err();
    const std::vector<std::string> last = linesOfLastFrame(program.out());
    EXPECT_NE(std::find(last.begin(), last.end(), "[DEBUG] Event type: 2"), last.end()) << "no key ended it";

    XSync(below, False);
    int keys = 0;
    XEvent event;
    while (XCheckWindowEvent(below, window, KeyPressMask | KeyReleaseMask, &event))
        ++keys;
    EXPECT_EQ(keys, 0) << "the window below the full screen got the key";
    XCloseDisplay(below);
}

} // namespace
