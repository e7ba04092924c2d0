// The real program under hostile conditions: quit signals at awkward
// moments, standard streams that are unread or closed, a trial load whose
// machinery fails, files too large or changing under it, another client's
// grab, no display at all, a window that outgrows what it draws, scarce
// memory, descriptors and file size, and a blocked signal mask, started by
// itself or by the command. It must never hang, crash or be left behind.

#include "display/sdlcompat.h"
#include "shell/framerules.h"

#include "support/compatlibrary.h"
#include "support/hostile.h"
#include "support/layout.h"
#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string crashingGif = std::string(FULLSCR_SOURCE_DIR) + "/fuzz/crashers/gif-decoder-segv.gif";
const std::string hangingGif = std::string(FULLSCR_SOURCE_DIR) + "/fuzz/crashers/gif-decoder-hang.gif";
const std::string frameLine = "[DEBUG] Frame start";

// Generous: a process that hangs never ends, however long one waits.
const double patience = 20.0;

ProcessOptions headless(const ScratchDir& scratch)
{
    ProcessOptions options = programOptions(scratch, scratch.path());
    options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    return options;
}

// The shipped images in an img folder of the scratch folder.
void copyShippedImages(const std::string& folder)
{
    fs::copy(shippedImages, folder + "/img", fs::copy_options::recursive);
}

// The shipped images in the scratch folder, with `name` replaced by `file`.
void imagesWith(const ScratchDir& scratch, const std::string& name, const std::string& file)
{
    copyShippedImages(scratch.path());
    fs::copy_file(file, scratch.file("img/" + name), fs::copy_options::overwrite_existing);
}

// Waits for the driven clock's hold to begin; false when the program ended
// first or it never began.
bool holdBegins(const std::string& holdFile, ChildProcess& program)
{
    for (int tries = 0; !fs::exists(holdFile) && tries < 2000 && program.running(); ++tries)
        sleepSeconds(0.01);
    return fs::exists(holdFile);
}

// The driven clock, holding the program from the end of frame `frame` on
// (0: from its start) until `holdFile` goes: its frames go on, showing that
// one and reading events, while its clock stands still.
DrivenClockSettings heldAfter(int frame, const std::string& holdFile)
{
    DrivenClockSettings clock;
    clock.holdAt = {frame};
    clock.holdFile = holdFile;
    return clock;
}

// The first frame whose events count as input: frame n starts n - 1 frame
// budgets after the start on the driven clock, and a held frame at the time
// of the one it holds at.
constexpr int firstFrameAfterGrace = 1 + (int(inputGraceMs) + frameBudgetMs - 1) / frameBudgetMs;

// The two SDL 1.2 libraries: the classic one, and sdl12-compat over SDL 2.
struct Library {
    const char* name;
    bool compat;
};

const Library libraries[] = {{"Classic", false}, {"Compat", true}};

void PrintTo(const Library& library, std::ostream* out)
{
    *out << library.name;
}

// Runs the program on `library`. A test on sdl12-compat first ends itself
// where it is not installed (SKIP_WITHOUT_COMPAT_LIBRARY).
void useLibrary(ProcessOptions& options, const Library& library)
{
    if (!library.compat)
        return;
    options.setEnv["LD_LIBRARY_PATH"] = compatLibraryDir;
    // SDL 2 and the D-Bus library under it keep allocations until exit;
    // leaks are looked for on the classic library.
    options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
}

// --- Quit requests ---------------------------------------------------------

struct QuitCase {
    const char* name;
    int signalNumber;
    bool afterGrace; // in the frame loop past the grace period; else 0.2 s after the start, while the
                     // program starts up or in its first frames
};

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.name;
}

const QuitCase quitCases[] = {
    {"SigtermAtStart", SIGTERM, false}, {"SigintAtStart", SIGINT, false}, {"SighupAtStart", SIGHUP, false},
    {"Sighup", SIGHUP, true},           {"Sigquit", SIGQUIT, true},       {"Sigusr1", SIGUSR1, true},
    {"Sigusr2", SIGUSR2, true},
};

class QuitSignal : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitSignal, EndsTheProgramWithStatusZero)
{
    const QuitCase& c = GetParam();
    ScratchDir scratch;
    copyShippedImages(scratch.path());
    ProcessOptions options = headless(scratch);
    const std::string hold = scratch.file("held");
    if (c.afterGrace)
        useDrivenClock(options, heldAfter(firstFrameAfterGrace, hold));
    ChildProcess program(options);
    if (c.afterGrace)
        ASSERT_TRUE(holdBegins(hold, program)) << program.err();
    else
        sleepSeconds(0.2);
    program.signal(c.signalNumber);
    ASSERT_EQ(program.wait(patience), 0) << program.err();
    EXPECT_EQ(program.err(), "");
    // In the loop a quit signal arrives as the desktop's quit request does.
    if (c.afterGrace) {
        EXPECT_EQ(splitLines(program.out()).back(), "[DEBUG] Event type: 12");
    }
}

INSTANTIATE_TEST_SUITE_P(Program, QuitSignal, ::testing::ValuesIn(quitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuitSignal, WhileAnImageLoadsEndsTheLoadAndTheProgram)
{
    ScratchDir scratch;
    imagesWith(scratch, "BUBDRIV.EBF", hangingGif);
    ChildProcess program(headless(scratch));
    ASSERT_TRUE(program.waitForLines("[DEBUG] Got screen: 800x600", 1, patience)) << program.err();
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(patience), 0) << program.err();
    // Ended while the trial still waited on the hanging decoder: its timeout
    // would have reported the image, and frames would have followed.
    EXPECT_EQ(program.err(), "");
    EXPECT_EQ(countLines(program.out(), frameLine), 0);
}

// --- Logging -----------------------------------------------------------------

TEST(Logging, AFullUnreadPipeDropsLinesAndTheProgramStillQuits)
{
    ScratchDir scratch;
    copyShippedImages(scratch.path());
    UnreadPipe pipe(scratch.file("stdout"));
    pipe.shrink();
    ProcessOptions options = headless(scratch);
    options.stdoutPath = pipe.path();
    // Two lines a frame fill a page in about a hundred frames; the frames
    // after it go on, their lines dropped.
    const std::string hold = scratch.file("held");
    useDrivenClock(options, heldAfter(300, hold));
    ChildProcess program(options);
    ASSERT_TRUE(holdBegins(hold, program)) << "a blocked write stopped the frames";
    ASSERT_GE(pipe.queued(), pipe.capacity() - 64) << "the pipe never filled";
    ASSERT_TRUE(program.running());
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(patience), 0) << "a blocked write would keep it from ever ending";
}

TEST(Logging, APipeWithoutReaderDoesNotEndTheProgram)
{
    ScratchDir scratch;
    copyShippedImages(scratch.path());
    UnreadPipe pipe(scratch.file("stdout"));
    ProcessOptions options = headless(scratch);
    options.stdoutPath = pipe.path();
    // Held from its start until the reader has gone; then 45 frames write
    // their lines into a pipe without one, and it holds again.
    const std::string hold = scratch.file("held");
    DrivenClockSettings clock = heldAfter(0, hold);
    clock.holdAt.insert(45);
    useDrivenClock(options, clock);
    ChildProcess program(options);
    ASSERT_TRUE(holdBegins(hold, program)) << program.err();
    pipe.closeReadEnd();
    fs::remove(hold);
    ASSERT_TRUE(holdBegins(hold, program)) << "ended by SIGPIPE, status " << program.wait(0);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(patience), 0);
    EXPECT_EQ(program.err(), "");
}

TEST(StandardStreams, ClosedAtStartDoNotReachTheXConnection)
{
    XServer server(16);
    ScratchDir scratch;
    // A missing image, so there are error lines on both streams.
    copyShippedImages(scratch.path());
    fs::remove(scratch.file("img/clouder.bmp"));
    ProcessOptions options = programOptions(scratch, scratch.path());
    options.setEnv["DISPLAY"] = server.display();
    options.unsetEnv = {"SDL_VIDEODRIVER"};
    options.argv = {"/bin/sh", "-c", "exec \"$0\" >&- 2>&-", FULLSCR_PROGRAM};
    ChildProcess program(options);
    // It draws: the dunes reach the bottom of the screen.
    bool drawn = false;
    for (int tries = 0; !drawn && tries < 100 && program.running(); ++tries) {
        sleepSeconds(0.2);
        drawn = server.screenshot().at(400, 590) != black;
    }
    ASSERT_TRUE(drawn);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(patience), 0);
}

// --- The trial load ----------------------------------------------------------

struct TrialFault {
    const char* name;
    std::function<void(ProcessOptions&, const ScratchDir&)> impose;
    bool ignoreChildSignals; // SIGCHLD ignored from the test process on
};

void PrintTo(const TrialFault& c, std::ostream* out)
{
    *out << c.name;
}

const TrialFault trialFaults[] = {
    {"SigchldIgnored", [](ProcessOptions&, const ScratchDir&) {}, true},
    {"ForkFails",
     [](ProcessOptions& options, const ScratchDir& scratch) {
         // The limit binds only an ordinary user, who needs a program it can reach.
         fs::copy_file(FULLSCR_PROGRAM, scratch.file("fullscr"));
         fs::permissions(scratch.path(), fs::perms::others_all, fs::perm_options::add);
         options.unprivilegedUid = 65534;
         options.argv = {"/usr/bin/prlimit", "--nproc=1", "--", scratch.file("fullscr")};
         // A sanitizer's leak check needs a process of its own at exit.
         options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
     },
     false},
};

class TrialMachineryFails : public ::testing::TestWithParam<TrialFault> {};

TEST_P(TrialMachineryFails, TheImageIsReportedNeverLoaded)
{
    const TrialFault& c = GetParam();
    ScratchDir scratch;
    imagesWith(scratch, "BUBDRIV.EBF", crashingGif);
    ProcessOptions options = headless(scratch);
    c.impose(options, scratch);
    // A process inherits an ignored SIGCHLD; the test takes its own back at once.
    if (c.ignoreChildSignals)
        signal(SIGCHLD, SIG_IGN);
    ChildProcess program(options);
    signal(SIGCHLD, SIG_DFL);
    ASSERT_TRUE(program.waitForLines("[ERROR] Sprite image failed to load!", 1, patience)) << program.err();
    ASSERT_TRUE(program.running());
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(patience), 0) << program.err();
    EXPECT_EQ(countLines(program.err(), "Failed to load image: img/BUBDRIV.EBF"), 1) << program.err();
}

INSTANTIATE_TEST_SUITE_P(Program, TrialMachineryFails, ::testing::ValuesIn(trialFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrialLoad, DiesWithTheProgram)
{
    ScratchDir scratch;
    imagesWith(scratch, "SEEGRASS.BMP", hangingGif);
    ChildProcess program(headless(scratch));
    std::vector<pid_t> trials;
    for (int tries = 0; trials.empty() && tries < 200; ++tries) {
        sleepSeconds(0.05);
        trials = childrenOf(program.pid());
    }
    // The three images decode side by side: the hanging one's child, and
    // whichever of the others have not ended yet.
    ASSERT_FALSE(trials.empty()) << "no trial child seen";
    program.signal(SIGKILL);
    program.wait(patience);
    for (const pid_t trial : trials) {
        bool ended = false;
        for (int tries = 0; !ended && tries < 200; ++tries) {
            sleepSeconds(0.05);
            ended = hasEnded(trial);
        }
        EXPECT_TRUE(ended) << "trial child " << trial << " outlived the program";
        if (!ended)
            kill(trial, SIGKILL);
    }
}

TEST(TrialLoad, AFileSwappedDuringStartUpNeverCrashesTheProgram)
{
    ScratchDir scratch;
    copyShippedImages(scratch.path());
    const std::string sprite = scratch.file("img/BUBDRIV.EBF");
    const std::string good = readFile(sprite), bad = readFile(crashingGif);
    // Swapped whole, as an editor or a package upgrade replaces a file.
    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        for (unsigned turn = 0; swapping; ++turn) {
            const std::string next = scratch.file("next" + std::to_string(turn % 2));
            writeFile(next, turn % 2 ? bad : good);
            std::rename(next.c_str(), sprite.c_str());
        }
    });
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(::testing::Message() << "start-up " << run);
        ProcessOptions options = headless(scratch);
        DrivenClockSettings clock;
        clock.quitAfter = 2;
        useDrivenClock(options, clock);
        const int status = runCommand(options, patience);
        EXPECT_EQ(status, 0) << readFile(scratch.file("stderr.txt"));
        const std::string err = readFile(scratch.file("stderr.txt"));
        EXPECT_TRUE(err.empty() || err == "Failed to load image: img/BUBDRIV.EBF\n") << err;
        if (status != 0)
            break;
    }
    swapping = false;
    swapper.join();
}

// --- Memory ------------------------------------------------------------------

class HugeImage : public ::testing::TestWithParam<Library> {};

TEST_P(HugeImage, IsRefusedWithAReasonInBoundedMemory)
{
    ScratchDir scratch;
    copyShippedImages(scratch.path());
    writeFile(scratch.file("img/clouder.bmp"), blankRgbaPng(16383, 16383));
    ProcessOptions options = headless(scratch);
    if (GetParam().compat)
        SKIP_WITHOUT_COMPAT_LIBRARY();
    useLibrary(options, GetParam());
    DrivenClockSettings clock;
    clock.quitAfter = 3;
    useDrivenClock(options, clock);
    ChildProcess program(options);
    ASSERT_EQ(program.wait(60.0), 0) << program.err();
    // The peak of the program and its trial children.
    EXPECT_LT(program.peakMemoryKb(), 300 * 1024);
    EXPECT_EQ(countLines(program.err(), "Image too large to show: img/clouder.bmp (decoding it takes more than 128 MiB)"),
              1)
        << program.err();
    EXPECT_EQ(countLines(program.out(), "[ERROR] Background 1 failed to load!"), 1);
}

INSTANTIATE_TEST_SUITE_P(Program, HugeImage, ::testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The display ---------------------------------------------------------------

class NoDisplay : public ::testing::TestWithParam<Library> {};

TEST_P(NoDisplay, EndsWithOneLineAndStatusOne)
{
    if (GetParam().compat)
        SKIP_WITHOUT_COMPAT_LIBRARY();
    // No server answers at any of these. The name is echoed as text from
    // outside: escaped, and cut after 80 bytes.
    const struct {
        std::string display;
        std::string shown;
    } cases[] = {
        {":9873", ":9873"},
        {"\x1b[2J\x1b]0;owned\x07" + std::string(250, 'x') + ":9873",
         "\\x1b[2J\\x1b]0;owned\\x07" + std::string(66, 'x') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ScratchDir scratch;
        copyShippedImages(scratch.path());
        ProcessOptions options = programOptions(scratch, scratch.path());
        useLibrary(options, GetParam());
        // A terminal type invites SDL's text-art fallback.
        options.setEnv["DISPLAY"] = c.display;
        options.setEnv["TERM"] = "xterm";
        options.unsetEnv = {"SDL_VIDEODRIVER"};
        ChildProcess program(options);
        ASSERT_EQ(program.wait(patience), 1) << program.err();
        // (SDL 2 may add a complaint of its own.)
        EXPECT_EQ(countLines(program.err(), "[ERROR] Could not open an X display (DISPLAY=" + c.shown + ")"), 1)
            << program.err();
        EXPECT_EQ(program.err().find('\x1b'), std::string::npos) << program.err();
        EXPECT_EQ(program.out(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Program, NoDisplay, ::testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(NoDisplay, AVideoLibraryThatCannotStartSaysWhy)
{
    ScratchDir scratch;
    copyShippedImages(scratch.path());
    ProcessOptions options = programOptions(scratch, scratch.path());
    if (GetParam().compat)
        SKIP_WITHOUT_COMPAT_LIBRARY();
    useLibrary(options, GetParam());
    options.setEnv["SDL_VIDEODRIVER"] = "bogus";
    ChildProcess program(options);
    ASSERT_EQ(program.wait(patience), 1) << program.err();
    const std::vector<std::string> lines = splitLines(program.err());
    ASSERT_EQ(lines.size(), 1u) << program.err();
    EXPECT_EQ(lines[0].rfind("[ERROR] Could not start the video library: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("[ERROR] Could not start the video library: ").size()) << "no reason given";
    EXPECT_EQ(program.out(), "");
}

class AnotherClientsGrab : public ::testing::TestWithParam<Library> {};

TEST_P(AnotherClientsGrab, IsWaitedOutAndAQuitRequestEndsTheWait)
{
    const std::string waitingLine = "[DEBUG] Waiting for another client to release the keyboard and pointer";
    XServer server(16);
    for (bool quitWhileWaiting : {true, false}) {
        SCOPED_TRACE(quitWhileWaiting ? "quit while waiting" : "grab released");
        ScratchDir scratch, grabScratch;
        ProcessOptions grabOptions;
        grabOptions.argv = {GRAB_INPUT_PROGRAM};
        grabOptions.setEnv["DISPLAY"] = server.display();
        grabOptions.stdoutPath = grabScratch.file("stdout.txt");
        auto grab = std::make_unique<ChildProcess>(grabOptions);
        ASSERT_TRUE(grab->waitForLines("grabbed", 1, patience));

        copyShippedImages(scratch.path());
        ProcessOptions options = programOptions(scratch, scratch.path());
        if (GetParam().compat)
            SKIP_WITHOUT_COMPAT_LIBRARY();
        useLibrary(options, GetParam());
        options.setEnv["DISPLAY"] = server.display();
        options.unsetEnv = {"SDL_VIDEODRIVER"};
        // Past the grace period once the grab is let go, so the key counts.
        const std::string hold = scratch.file("held");
        useDrivenClock(options, heldAfter(firstFrameAfterGrace, hold));
        ChildProcess program(options);
        ASSERT_TRUE(program.waitForLines(waitingLine, 1, patience)) << program.err();
        if (quitWhileWaiting) {
            program.signal(SIGTERM);
            ASSERT_EQ(program.wait(patience), 0) << program.err();
            EXPECT_EQ(countLines(program.out(), "[DEBUG] Got screen: 800x600"), 0);
        } else {
            grab.reset();
            ASSERT_TRUE(holdBegins(hold, program)) << program.err();
            ASSERT_EQ(server.xdotool({"key", "space"}), 0);
            ASSERT_EQ(program.wait(patience), 0) << program.err();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, AnotherClientsGrab, ::testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.name); });

// A window whose size outgrows what the program draws ends the run with the
// reason, which reads the same on both libraries.
class WindowOutgrowsTheBound : public ::testing::TestWithParam<Library> {};

TEST_P(WindowOutgrowsTheBound, EndsTheRunWithTheBoundInTheLine)
{
    if (GetParam().compat)
        SKIP_WITHOUT_COMPAT_LIBRARY();
    XServer server(24);
    ScratchDir scratch, windowScratch;
    ProcessOptions windowOptions;
    windowOptions.argv = {RESIZING_WINDOW_PROGRAM, "800", "600", "16384", "100"};
    windowOptions.setEnv["DISPLAY"] = server.display();
    windowOptions.stdoutPath = windowScratch.file("stdout.txt");
    ChildProcess window(windowOptions);
    std::string id;
    for (int tries = 0; id.empty() && tries < 1000 && window.running(); ++tries) {
        const std::vector<std::string> lines = splitLines(window.out());
        if (lines.empty())
            sleepSeconds(0.01);
        else
            id = lines.front();
    }
    ASSERT_FALSE(id.empty()) << "the window did not appear";

    copyShippedImages(scratch.path());
    ProcessOptions options = programOptions(scratch, scratch.path());
    useLibrary(options, GetParam());
    options.setEnv["DISPLAY"] = server.display();
    options.setEnv["SDL_WINDOWID"] = id;
    options.unsetEnv = {"SDL_VIDEODRIVER"};
    ChildProcess program(options);
    ASSERT_TRUE(program.waitForLines(frameLine, 1, patience)) << program.err();
    window.signal(SIGUSR1);
    ASSERT_TRUE(window.waitForLines("resized", 1, patience));
    ASSERT_EQ(program.wait(patience), 1) << program.err();
    EXPECT_EQ(program.err(), "[ERROR] Failed to set the video mode in window " + id
                                 + ": 16384x100 is larger than the program draws (at most 16383 pixels a side, "
                                   "33177600 pixels in all)\n");
}

INSTANTIATE_TEST_SUITE_P(Xvfb, WindowOutgrowsTheBound, ::testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Scarce resources and what is inherited -----------------------------------

// How the program is started: by itself, or by the command full screen, or
// by the command in the root window of a private X server (on X: the dummy
// driver has no windows on sdl12-compat).
enum class Way { program, command, commandInAWindow };

struct StartedAs {
    const char* name;
    Way way;
};

const StartedAs ways[] = {{"Program", Way::program}, {"Command", Way::command}, {"CommandInAWindow", Way::commandInAWindow}};

void PrintTo(const StartedAs& started, std::ostream* out)
{
    *out << started.name;
}

// A run started as `way`, with the shipped images; `server` is for the window.
ProcessOptions startedAs(Way way, const ScratchDir& scratch, const XServer* server)
{
    if (way == Way::program) {
        copyShippedImages(scratch.path());
        return headless(scratch);
    }
    layOutCommand(scratch.path(), true);
    ProcessOptions options = programOptions(scratch, scratch.path());
    options.argv = {commandIn(scratch.path())};
    options.unsetEnv = {"XSCREENSAVER_WINDOW", "SDL_WINDOWID"};
    if (way == Way::command) {
        options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    } else {
        options.argv.push_back("--root");
        options.setEnv["DISPLAY"] = server->display();
        options.unsetEnv.push_back("SDL_VIDEODRIVER");
    }
    return options;
}

struct Scarcity {
    std::string name;
    Constraints constraints;
};

void PrintTo(const Scarcity& scarcity, std::ostream* out)
{
    *out << scarcity.name;
}

// Address spaces from too small for the libraries to load to ample, in
// steps finer than what an image or a library's frame buffer takes; a limit
// on the output file's size; few descriptors; and every set of the standard
// descriptors closed.
std::vector<Scarcity> scarcities()
{
    std::vector<Scarcity> rows;
    for (long mib = 24; mib <= 64; mib += 2)
        rows.push_back({"AddressSpace" + std::to_string(mib) + "MiB", {mib << 20}});
    rows.push_back({"FileSize1000Bytes", {0, 1000}});
    for (int descriptors : {4, 6})
        rows.push_back({"Descriptors" + std::to_string(descriptors), {0, 0, descriptors}});
    for (int closed = 1; closed < 8; ++closed) {
        Constraints constraints;
        constraints.closeInput = closed & 1;
        constraints.closeOutput = closed & 2;
        constraints.closeError = closed & 4;
        rows.push_back({std::string("Closed") + (constraints.closeInput ? "Input" : "")
                            + (constraints.closeOutput ? "Output" : "") + (constraints.closeError ? "Error" : ""),
                        constraints});
    }
    return rows;
}

// Whatever it is short of, a run goes on without what it cannot have (an
// image, a log line) or ends with one line and status 1; it never dies of
// a signal of its own.
class ScarceResources : public ::testing::TestWithParam<std::tuple<StartedAs, Scarcity>> {};

TEST_P(ScarceResources, NeverEndARunBySignalAndARunThatCannotStartSaysOneLine)
{
    const StartedAs& started = std::get<0>(GetParam());
    const Constraints& constraints = std::get<1>(GetParam()).constraints;
#if defined(__SANITIZE_ADDRESS__)
    if (constraints.addressSpace)
        GTEST_SKIP() << "a sanitizer's shadow memory takes terabytes of address space";
#endif
    ScratchDir scratch;
    std::unique_ptr<XServer> server;
    if (started.way == Way::commandInAWindow)
        server = std::make_unique<XServer>(24);
    ProcessOptions options = startedAs(started.way, scratch, server.get());
    options.argv = underConstraints(constraints, options.argv);
    // Enough frames for the debug lines to pass the file-size limit.
    DrivenClockSettings clock;
    clock.quitAfter = 60;
    useDrivenClock(options, clock);
    ChildProcess run(options);
    const int status = run.wait(patience);
    ASSERT_NE(status, -1) << "still running";
    const std::string err = run.err();
    // sdl12-compat maps SDL 2 as it is loaded, before the program's first
    // step, and aborts where it cannot.
    if (linkedToCompatLayer() && constraints.addressSpace && status == 128 + SIGABRT
        && err == "Failed loading SDL2 library.\n")
        return;
    EXPECT_LT(status, 128) << "ended by signal " << status - 128 << ":\n" << err;
    if (status != 0) {
        EXPECT_LE(splitLines(err).size(), 1u) << err;
    }
    if (constraints.fileSize)
        for (const std::string& log : {run.out(), err}) {
            EXPECT_LE(long(log.size()), constraints.fileSize);
            EXPECT_TRUE(log.empty() || log.back() == '\n') << "a line cut at the limit:\n" << log;
        }
}

INSTANTIATE_TEST_SUITE_P(Run, ScarceResources, ::testing::Combine(::testing::ValuesIn(ways), ::testing::ValuesIn(scarcities())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The signal mask of the running program, as /proc tells it.
std::string blockedSignals(pid_t pid)
{
    for (const std::string& line : splitLines(readFile("/proc/" + std::to_string(pid) + "/status")))
        if (line.rfind("SigBlk:", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", 7));
    return "";
}

// However it is started, the program runs with no signal blocked: the
// command blocks SIGCHLD, and a parent may block anything.
class InheritedSignalMask : public ::testing::TestWithParam<StartedAs> {};

TEST_P(InheritedSignalMask, LeavesNoSignalBlockedInTheRun)
{
    const Way way = GetParam().way;
    ScratchDir scratch;
    std::unique_ptr<XServer> server;
    if (way == Way::commandInAWindow)
        server = std::make_unique<XServer>(24);
    ProcessOptions options = startedAs(way, scratch, server.get());
    // A parent that blocks SIGCHLD, SIGALRM (the program's last-resort
    // ending) and a quit signal.
    std::vector<std::string> argv = {"/usr/bin/perl", "-e",
                                     "use POSIX qw(:signal_h); "
                                     "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGCHLD, SIGALRM, SIGTERM)) or die; "
                                     "exec @ARGV or die"};
    argv.insert(argv.end(), options.argv.begin(), options.argv.end());
    options.argv = argv;
    DrivenClockSettings clock;
    clock.holdAt = {2};
    clock.holdFile = scratch.file("held");
    clock.quitAfter = 3;
    useDrivenClock(options, clock);
    ChildProcess run(options);
    ASSERT_TRUE(holdBegins(clock.holdFile, run)) << run.err();
    // Full screen the command has become the program; in a window the
    // program is its one child.
    pid_t program = run.pid();
    if (way == Way::commandInAWindow) {
        const std::vector<pid_t> children = childrenOf(run.pid());
        ASSERT_EQ(children.size(), 1u);
        program = children[0];
    }
    EXPECT_EQ(blockedSignals(program), "0000000000000000");
    fs::remove(clock.holdFile);
    EXPECT_EQ(run.wait(patience), 0) << run.err();
}

INSTANTIATE_TEST_SUITE_P(Run, InheritedSignalMask, ::testing::ValuesIn(ways),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
