// Every way to end a run: each quit signal, and SIGKILL of the command, sent
// to the command or to the program, in each state a run goes through. The
// program must end within a second with status 0, leave nothing of its
// process group behind, and the command must pass its end on. Each state is
// reached through a hold the test controls (holds.cpp, the driven clock),
// never by waiting a while.

#include "support/compatlibrary.h"
#include "support/hostile.h"
#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string hangingGif = std::string(FULLSCR_SOURCE_DIR) + "/fuzz/crashers/gif-decoder-hang.gif";
const std::string compatLibraries = compatLibraryDir;
// The program ends within a second of the request; this leaves room for a
// busy machine, and none for a process that waits on a library.
const double endBound = 2.5;
const double patience = 30.0;

enum class State {
    afterFork,        // the command's child, its exec held
    windowGone,       // the same, and the daemon's window destroyed before the exec
    imageLoading,     // a decoder that never returns
    grabWait,         // another client's grab, before the video mode
    libraryGrab,      // the library's own grab retry, inside the video-mode call
    frameLoop,        // held by the driven clock in its frames
    stoppedTerminal,  // the log streams on a terminal whose output is stopped
    fullPipeNoProc,   // the log a full, unread pipe, and no /proc to reopen it
    stoppedXServer,   // in a window of the daemon's, the X server stopped
    shutdownHangs,    // the library's shutdown never returns
};
enum class Receiver { command, program };

struct EndCase {
    const char* name;
    State state;
    Receiver receiver;
    int signalNumber; // SIGKILL only for the command
    int signals = 1;  // in a row; the first starts the ending
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

bool viaCommand(State state)
{
    return state == State::afterFork || state == State::windowGone || state == State::stoppedXServer;
}

bool onX(State state)
{
    return viaCommand(state) || state == State::grabWait || state == State::libraryGrab;
}

// Waits for a hold file to appear, which says the process stands where the
// hold is.
bool appears(const std::string& file, ChildProcess& process)
{
    for (int i = 0; i < 3000 && process.running(); ++i) {
        if (fs::exists(file))
            return true;
        sleepSeconds(0.01);
    }
    return fs::exists(file);
}

// True while a process of the group still runs. One whose parent was
// killed is reparented to init, which may leave it a zombie: ended all the
// same.
bool groupRuns(pid_t group)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readFile("/proc/" + name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0, processGroup = 0;
        if (rest >> state >> parent >> processGroup && processGroup == group && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

bool groupEndsWithin(pid_t group, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (groupRuns(group))
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            sleepSeconds(0.01);
    return true;
}

// The test's own Xvfb, a child of this process.
pid_t xServerPid()
{
    for (pid_t child : childrenOf(getpid()))
        if (readFile("/proc/" + std::to_string(child) + "/comm") == "Xvfb\n")
            return child;
    throw std::runtime_error("no Xvfb among the test's children");
}

// A pty whose slave side the program writes to, its output stopped as by
// Ctrl-S.
class StoppedTerminal {
public:
    StoppedTerminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pty");
        name = ptsname(master);
        slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0 || tcflow(slave, TCOOFF) != 0)
            throw std::runtime_error("cannot stop " + name);
    }
    ~StoppedTerminal()
    {
        tcflow(slave, TCOON);
        close(slave);
        close(master);
    }
    std::string name;

private:
    int master = -1, slave = -1;
};

const EndCase endCases[] = {
    {"CommandSigtermAfterFork", State::afterFork, Receiver::command, SIGTERM},
    {"CommandSigintAfterFork", State::afterFork, Receiver::command, SIGINT},
    {"CommandSighupAfterFork", State::afterFork, Receiver::command, SIGHUP},
    {"CommandSigquitAfterFork", State::afterFork, Receiver::command, SIGQUIT},
    {"CommandSigusr1AfterFork", State::afterFork, Receiver::command, SIGUSR1},
    {"CommandSigusr2AfterFork", State::afterFork, Receiver::command, SIGUSR2},
    {"CommandSigkillAfterFork", State::afterFork, Receiver::command, SIGKILL},
    {"ProgramSigtermAfterFork", State::afterFork, Receiver::program, SIGTERM},
    {"CommandSigtermThenTheWindowGone", State::windowGone, Receiver::command, SIGTERM},
    {"ProgramSigusr1WhileLoading", State::imageLoading, Receiver::program, SIGUSR1},
    {"ProgramSigtermInTheGrabWait", State::grabWait, Receiver::program, SIGTERM},
    {"ProgramSigusr2InTheGrabWait", State::grabWait, Receiver::program, SIGUSR2},
    {"ProgramSigtermInTheLibrarysGrab", State::libraryGrab, Receiver::program, SIGTERM},
    {"ProgramSigquitInTheFrameLoop", State::frameLoop, Receiver::program, SIGQUIT},
    {"ProgramSigtermOnAStoppedTerminal", State::stoppedTerminal, Receiver::program, SIGTERM},
    {"ProgramSigtermOnAFullPipeWithoutProc", State::fullPipeNoProc, Receiver::program, SIGTERM},
    {"CommandSigtermWithTheXServerStopped", State::stoppedXServer, Receiver::command, SIGTERM},
    {"CommandSigusr1WithTheXServerStopped", State::stoppedXServer, Receiver::command, SIGUSR1},
    {"CommandSigkillWithTheXServerStopped", State::stoppedXServer, Receiver::command, SIGKILL},
    {"ProgramSigtermWithTheXServerStopped", State::stoppedXServer, Receiver::program, SIGTERM},
    {"ProgramSigtermInAShutdownThatHangs", State::shutdownHangs, Receiver::program, SIGTERM},
    {"ProgramThreeSigtermsInAShutdownThatHangs", State::shutdownHangs, Receiver::program, SIGTERM, 3},
};

struct Library {
    const char* name;
    std::string directory; // for LD_LIBRARY_PATH; empty for the classic one
};

void PrintTo(const Library& library, std::ostream* out)
{
    *out << library.name;
}

class EveryEnd : public ::testing::TestWithParam<std::tuple<EndCase, Library>> {};

TEST_P(EveryEnd, EndsTheProgramWithinASecondAndLeavesNothing)
{
    const auto& [c, library] = GetParam();
    if (!library.directory.empty())
        SKIP_WITHOUT_COMPAT_LIBRARY();
    // The library's grab retry is the classic library's; sdl12-compat's grab gives up by itself.
    if (c.state == State::libraryGrab && !library.directory.empty())
        GTEST_SKIP() << "no endless grab retry in sdl12-compat";
#if defined(__SANITIZE_ADDRESS__)
    if (c.state == State::fullPipeNoProc)
        GTEST_SKIP() << "the sanitizers need /proc";
#endif
    if (c.state == State::fullPipeNoProc && geteuid() != 0)
        GTEST_SKIP() << "a mount namespace needs root";

    std::unique_ptr<XServer> server;
    if (onX(c.state))
        server = std::make_unique<XServer>(16);
    ScratchDir scratch;
    const std::string hold = scratch.file("hold");
    ProcessOptions options = programOptions(scratch, scratch.path());
    fs::copy(shippedImages, scratch.file("img"), fs::copy_options::recursive);
    options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    if (!library.directory.empty()) {
        options.setEnv["LD_LIBRARY_PATH"] = library.directory;
        options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    }
    DrivenClockSettings clock;
    clock.holdFile = hold;
    clock.realSleep = true;
    std::string preload = DRIVEN_CLOCK_LIBRARY;
    Display* daemon = nullptr;
    Window window = 0;
    std::unique_ptr<UnreadPipe> pipe;
    std::unique_ptr<StoppedTerminal> terminal;

    if (onX(c.state)) {
        options.setEnv["DISPLAY"] = server->display();
        options.setEnv.erase("SDL_VIDEODRIVER");
        options.unsetEnv = {"SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW", "SDL_WINDOWID"};
    }
    if (viaCommand(c.state)) {
        // The command laid out as installed, around the real program.
        fs::create_directories(scratch.file("bin"));
        fs::copy_file(LAUNCHER, scratch.file("bin/fullscr"));
        const fs::path program = fs::path(scratch.file("bin/" BIN_TO_PROGRAM)).lexically_normal();
        fs::create_directories(program.parent_path());
        fs::copy_file(FULLSCR_PROGRAM, program);
        const fs::path data = fs::path(scratch.file("bin/" BIN_TO_DATA)).lexically_normal();
        fs::create_directories(data);
        fs::copy(shippedImages, data / "img", fs::copy_options::recursive);
        daemon = XOpenDisplay(server->display().c_str());
        ASSERT_NE(daemon, nullptr);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window = XCreateWindow(daemon, DefaultRootWindow(daemon), 0, 0, 800, 600, 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(daemon, window);
        XSync(daemon, False);
        options.argv = {scratch.file("bin/fullscr"), "--window-id", std::to_string(window)};
    }
    switch (c.state) {
    case State::afterFork:
    case State::windowGone:
        options.setEnv["HOLD_EXEC_FILE"] = hold;
        preload = HOLDS_LIBRARY;
        break;
    case State::imageLoading:
        fs::copy_file(hangingGif, scratch.file("img/BUBDRIV.EBF"), fs::copy_options::overwrite_existing);
        break;
    case State::grabWait:
    case State::libraryGrab:
        options.setEnv["HOLD_GRAB_FILE"] = hold;
        options.setEnv["HOLD_GRAB_WHERE"] = c.state == State::grabWait ? "probe" : "library";
        preload = HOLDS_LIBRARY;
        break;
    case State::frameLoop:
    case State::stoppedXServer:
        clock.holdAt = {1};
        break;
    case State::shutdownHangs:
        options.setEnv["HOLD_QUIT_FILE"] = hold;
        preload = HOLDS_LIBRARY;
        break;
    case State::stoppedTerminal:
        terminal = std::make_unique<StoppedTerminal>();
        options.stdoutPath = options.stderrPath = terminal->name;
        clock.holdAt = {1};
        break;
    case State::fullPipeNoProc:
        pipe = std::make_unique<UnreadPipe>(scratch.file("stdout"));
        pipe->shrink();
        options.stdoutPath = pipe->path();
        // Far past the frame whose lines fill a page.
        clock.holdAt = {300};
        options.argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                        "mount -t tmpfs none /proc && exec \"$0\"", FULLSCR_PROGRAM};
        break;
    }
    useDrivenClock(options, clock, preload);

    ChildProcess started(options);
    // A terminal's output is not a file to read back.
    auto errText = [&] { return terminal ? std::string() : started.err(); };
    if (c.state == State::imageLoading) {
        ASSERT_TRUE(started.waitForLines("[DEBUG] Got screen: 800x600", 1, patience)) << errText();
    } else if (c.state == State::shutdownHangs) {
        // The first signal ends the frame loop, and the shutdown begins.
        ASSERT_TRUE(started.waitForLines("[DEBUG] Frame start", 1, patience)) << errText();
        kill(started.pid(), c.signalNumber);
        ASSERT_TRUE(appears(hold, started)) << "never reached the shutdown: " << errText();
    } else {
        ASSERT_TRUE(appears(hold, started)) << "never reached the hold: " << errText();
    }
    const pid_t xServer = c.state == State::stoppedXServer ? xServerPid() : 0;
    if (xServer > 0)
        kill(xServer, SIGSTOP);

    pid_t target = started.pid();
    if (c.receiver == Receiver::program && viaCommand(c.state)) {
        const std::vector<pid_t> children = childrenOf(started.pid());
        ASSERT_EQ(children.size(), 1u);
        target = children[0];
    } else if (c.state == State::fullPipeNoProc) {
        target = started.pid(); // unshare and sh exec the program in their place
    }
    for (int sent = c.state == State::shutdownHangs ? 1 : 0; sent < c.signals; ++sent)
        kill(target, c.signalNumber);
    if (c.state == State::windowGone) {
        XDestroyWindow(daemon, window);
        XSync(daemon, False);
    }
    if (c.state == State::afterFork || c.state == State::windowGone || c.state == State::grabWait ||
        c.state == State::libraryGrab)
        fs::remove(hold); // released just after the signal: it must not have been lost meanwhile

    const int status = started.wait(endBound);
    const bool groupEnded = groupEndsWithin(started.pid(), endBound);
    if (xServer > 0)
        kill(xServer, SIGCONT);
    if (daemon)
        XCloseDisplay(daemon);
    EXPECT_EQ(status, c.signalNumber == SIGKILL ? 128 + SIGKILL : 0) << errText();
    EXPECT_TRUE(groupEnded) << "something of the run was left behind";
    if (c.state == State::windowGone) {
        EXPECT_EQ(started.err(), "") << "the daemon's end is not an error";
    }
    if (c.state == State::grabWait || c.state == State::imageLoading) {
        EXPECT_EQ(countLines(started.out(), "[DEBUG] Frame start"), 0) << "the start-up went on";
    }
}

const Library libraries[] = {{"Classic", ""}, {"Compat", compatLibraries}};

INSTANTIATE_TEST_SUITE_P(Run, EveryEnd, ::testing::Combine(::testing::ValuesIn(endCases), ::testing::ValuesIn(libraries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

} // namespace
