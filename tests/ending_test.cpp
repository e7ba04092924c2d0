// Every way to end a run: each quit signal, and SIGKILL of the command, sent
// to the command or to the program, in each state a run goes through. The
// program must end with status 0 and leave nothing of its process group
// behind, and the command must pass its end on. Each state is reached
// through a hold the test controls (holds.cpp, the driven clock), never by
// waiting a while. How soon a run ends is the benchmark's to measure; here
// a run that has not ended long after its signals is one that hangs.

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
// The program ends itself within 0.6 s of a request whatever hangs; a run
// still going ten seconds after is one that never ends.
const double hangGuard = 10.0;
const double patience = 30.0;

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

struct Library {
    const char* name;
    std::string directory; // for LD_LIBRARY_PATH; empty for the classic one
};

void PrintTo(const Library& library, std::ostream* out)
{
    *out << library.name;
}

const Library libraries[] = {{"Classic", ""}, {"Compat", compatLibraryDir}};

enum class Where {
    headless,   // the program under the dummy driver
    onX,        // the program full screen on the test's own Xvfb
    viaCommand, // the installed command, in a window of a daemon's on the test's Xvfb
};

// One run of a case: its files, the X server and the daemon's window where
// it needs them, and what it is started with, which a state's set-up
// changes before the start. Its end lets a stopped X server go on.
class EndingRun {
public:
    EndingRun(Where where, const Library& library);
    ~EndingRun();
    EndingRun(const EndingRun&) = delete;
    EndingRun& operator=(const EndingRun&) = delete;

    // Stops the X server, as one that hangs, until the run is over.
    void stopXServer();
    // Standard error so far; a terminal's output is not a file to read back.
    std::string err(const ChildProcess& started) const { return terminal ? std::string() : started.err(); }

    ScratchDir scratch;
    const std::string hold = scratch.file("hold");
    ProcessOptions options;
    DrivenClockSettings clock;
    std::string preload = DRIVEN_CLOCK_LIBRARY;
    std::unique_ptr<XServer> server;
    Display* daemon = nullptr;
    Window window = 0;
    std::unique_ptr<UnreadPipe> pipe;
    std::unique_ptr<StoppedTerminal> terminal;

private:
    void layOutTheCommand();
    pid_t stoppedServer = 0;
};

EndingRun::EndingRun(Where where, const Library& library) : options(programOptions(scratch, scratch.path()))
{
    fs::copy(shippedImages, scratch.file("img"), fs::copy_options::recursive);
    options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    // The classic library's cases run on it in the suite's run on
    // sdl12-compat too, whose LD_LIBRARY_PATH every test inherits.
    options.setEnv["LD_LIBRARY_PATH"] = library.directory;
    if (!library.directory.empty())
        options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    // Held frames keep reading events, and sleep for real meanwhile.
    clock.holdFile = hold;
    clock.realSleep = true;
    if (where == Where::headless)
        return;
    server = std::make_unique<XServer>(16);
    options.setEnv["DISPLAY"] = server->display();
    options.setEnv.erase("SDL_VIDEODRIVER");
    options.unsetEnv = {"SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW", "SDL_WINDOWID"};
    if (where == Where::viaCommand)
        layOutTheCommand();
}

EndingRun::~EndingRun()
{
    if (stoppedServer > 0)
        kill(stoppedServer, SIGCONT);
    if (daemon)
        XCloseDisplay(daemon);
}

// The command laid out as installed, around the real program, started in
// a window of the daemon's.
void EndingRun::layOutTheCommand()
{
    fs::create_directories(scratch.file("bin"));
    fs::copy_file(LAUNCHER, scratch.file("bin/fullscr"));
    const fs::path program = fs::path(scratch.file("bin/" BIN_TO_PROGRAM)).lexically_normal();
    fs::create_directories(program.parent_path());
    fs::copy_file(FULLSCR_PROGRAM, program);
    const fs::path data = fs::path(scratch.file("bin/" BIN_TO_DATA)).lexically_normal();
    fs::create_directories(data);
    fs::copy(shippedImages, data / "img", fs::copy_options::recursive);
    daemon = XOpenDisplay(server->display().c_str());
    if (!daemon)
        throw std::runtime_error("the daemon's connection failed");
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window = XCreateWindow(daemon, DefaultRootWindow(daemon), 0, 0, 800, 600, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(daemon, window);
    XSync(daemon, False);
    options.argv = {scratch.file("bin/fullscr"), "--window-id", std::to_string(window)};
}

void EndingRun::stopXServer()
{
    stoppedServer = xServerPid();
    kill(stoppedServer, SIGSTOP);
}

// Sends the case's signal once, to whom the case names.
using SendSignal = std::function<void()>;

// A state a run goes through: where the run is, and how a case leads it
// there and lets it go on after the signals.
struct State {
    Where where;
    // Before the start: the hold, the images or the streams that lead the run into the state.
    std::function<void(EndingRun&)> prepare;
    // Waits until the run stands in the state, which some states reach by
    // the first of the case's signals; false when it never gets there.
    std::function<bool(EndingRun&, ChildProcess&, const SendSignal&)> reach;
    // Right after the signals, a hold released or the window destroyed: the
    // signals must not have been lost meanwhile. Null: the run stays as it is.
    std::function<void(EndingRun&)> release = nullptr;
    // What the end must show besides its status.
    std::function<void(EndingRun&, ChildProcess&)> check = nullptr;
    // Why the state cannot be reached on that library (compat: sdl12-compat), or empty.
    std::function<std::string(bool compat)> unavailable = nullptr;
};

bool holdAppears(EndingRun& run, ChildProcess& started, const SendSignal&)
{
    return appears(run.hold, started);
}

void releaseHold(EndingRun& run)
{
    fs::remove(run.hold);
}

void holdTheExec(EndingRun& run)
{
    run.options.setEnv["HOLD_EXEC_FILE"] = run.hold;
    run.preload = HOLDS_LIBRARY;
}

// Another client's grab, as the probe before the video mode sees it
// ("probe"), or as the library's own grab does ("library").
std::function<void(EndingRun&)> holdTheGrab(const char* where)
{
    return [where](EndingRun& run) {
        run.options.setEnv["HOLD_GRAB_FILE"] = run.hold;
        run.options.setEnv["HOLD_GRAB_WHERE"] = where;
        run.preload = HOLDS_LIBRARY;
    };
}

void holdTheFirstFrame(EndingRun& run)
{
    run.clock.holdAt = {1};
}

void expectNoFrame(EndingRun& run, ChildProcess& started)
{
    EXPECT_EQ(countLines(started.out(), "[DEBUG] Frame start"), 0) << "the start-up went on: " << run.err(started);
}

// The command's child, its exec held.
const State afterFork{Where::viaCommand, holdTheExec, holdAppears, releaseHold};

// The same, and the daemon's window destroyed before the exec.
const State windowGone{Where::viaCommand, holdTheExec, holdAppears,
                       [](EndingRun& run) {
                           XDestroyWindow(run.daemon, run.window);
                           XSync(run.daemon, False);
                           releaseHold(run);
                       },
                       [](EndingRun& run, ChildProcess& started) {
                           EXPECT_EQ(run.err(started), "") << "the daemon's end is not an error";
                       }};

// A decoder that never returns.
const State imageLoading{
    Where::headless,
    [](EndingRun& run) {
        fs::copy_file(hangingGif, run.scratch.file("img/BUBDRIV.EBF"), fs::copy_options::overwrite_existing);
    },
    [](EndingRun&, ChildProcess& started, const SendSignal&) {
        return started.waitForLines("[DEBUG] Got screen: 800x600", 1, patience);
    },
    nullptr, expectNoFrame};

// Another client's grab, before the video mode.
const State grabWait{Where::onX, holdTheGrab("probe"), holdAppears, releaseHold, expectNoFrame};

// The library's own grab retry, inside the video-mode call: the classic
// library's, as sdl12-compat's grab gives up by itself.
const State libraryGrab{Where::onX, holdTheGrab("library"), holdAppears, releaseHold, nullptr,
                        [](bool compat) { return compat ? "no endless grab retry in sdl12-compat" : ""; }};

// Held by the driven clock in its frames.
const State frameLoop{Where::headless, holdTheFirstFrame, holdAppears};

// The log streams on a terminal whose output is stopped.
const State stoppedTerminal{Where::headless,
                            [](EndingRun& run) {
                                run.terminal = std::make_unique<StoppedTerminal>();
                                run.options.stdoutPath = run.options.stderrPath = run.terminal->name;
                                holdTheFirstFrame(run);
                            },
                            holdAppears};

// The log a full, unread pipe, and no /proc to reopen it by.
const State fullPipeWithoutProc{
    Where::headless,
    [](EndingRun& run) {
        run.pipe = std::make_unique<UnreadPipe>(run.scratch.file("stdout"));
        run.pipe->shrink();
        run.options.stdoutPath = run.pipe->path();
        // Far past the frame whose lines fill a page.
        run.clock.holdAt = {300};
        // unshare and sh exec the program in their place.
        run.options.argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                            "mount -t tmpfs none /proc && exec \"$0\"", FULLSCR_PROGRAM};
    },
    holdAppears, nullptr, nullptr,
    [](bool) -> std::string {
#if defined(__SANITIZE_ADDRESS__)
        return "the sanitizers need /proc";
#endif
        return geteuid() != 0 ? "a mount namespace needs root" : "";
    }};

// In a window of the daemon's, the X server stopped.
const State stoppedXServer{Where::viaCommand, holdTheFirstFrame,
                           [](EndingRun& run, ChildProcess& started, const SendSignal&) {
                               if (!appears(run.hold, started))
                                   return false;
                               run.stopXServer();
                               return true;
                           }};

// The library's shutdown never returns: the first signal ends the frame
// loop, and the run stands in the shutdown. The hold is never released, so
// only the program's own timer can end the run.
const State shutdownHangs{Where::headless,
                          [](EndingRun& run) {
                              run.options.setEnv["HOLD_QUIT_FILE"] = run.hold;
                              run.preload = HOLDS_LIBRARY;
                          },
                          [](EndingRun& run, ChildProcess& started, const SendSignal& send) {
                              if (!started.waitForLines("[DEBUG] Frame start", 1, patience))
                                  return false;
                              send();
                              return appears(run.hold, started);
                          }};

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

const EndCase endCases[] = {
    {"CommandSigtermAfterFork", afterFork, Receiver::command, SIGTERM},
    {"CommandSigintAfterFork", afterFork, Receiver::command, SIGINT},
    {"CommandSighupAfterFork", afterFork, Receiver::command, SIGHUP},
    {"CommandSigquitAfterFork", afterFork, Receiver::command, SIGQUIT},
    {"CommandSigusr1AfterFork", afterFork, Receiver::command, SIGUSR1},
    {"CommandSigusr2AfterFork", afterFork, Receiver::command, SIGUSR2},
    {"CommandSigkillAfterFork", afterFork, Receiver::command, SIGKILL},
    {"ProgramSigtermAfterFork", afterFork, Receiver::program, SIGTERM},
    {"CommandSigtermThenTheWindowGone", windowGone, Receiver::command, SIGTERM},
    {"ProgramSigusr1WhileLoading", imageLoading, Receiver::program, SIGUSR1},
    {"ProgramSigtermInTheGrabWait", grabWait, Receiver::program, SIGTERM},
    {"ProgramSigusr2InTheGrabWait", grabWait, Receiver::program, SIGUSR2},
    {"ProgramSigtermInTheLibrarysGrab", libraryGrab, Receiver::program, SIGTERM},
    {"ProgramSigquitInTheFrameLoop", frameLoop, Receiver::program, SIGQUIT},
    {"ProgramSigtermOnAStoppedTerminal", stoppedTerminal, Receiver::program, SIGTERM},
    {"ProgramSigtermOnAFullPipeWithoutProc", fullPipeWithoutProc, Receiver::program, SIGTERM},
    {"CommandSigtermWithTheXServerStopped", stoppedXServer, Receiver::command, SIGTERM},
    {"CommandSigusr1WithTheXServerStopped", stoppedXServer, Receiver::command, SIGUSR1},
    {"CommandSigkillWithTheXServerStopped", stoppedXServer, Receiver::command, SIGKILL},
    {"ProgramSigtermWithTheXServerStopped", stoppedXServer, Receiver::program, SIGTERM},
    {"ProgramSigtermInAShutdownThatHangs", shutdownHangs, Receiver::program, SIGTERM},
    {"ProgramThreeSigtermsInAShutdownThatHangs", shutdownHangs, Receiver::program, SIGTERM, 3},
};

// Whom the case's signals go to: the command, or the program, which is the
// command's one child (-1 while it has not exactly one); outside the command
// the process started, which may exec the program in its place.
pid_t receiverOf(const EndCase& c, ChildProcess& started)
{
    if (c.receiver == Receiver::command || c.state.where != Where::viaCommand)
        return started.pid();
    const std::vector<pid_t> children = childrenOf(started.pid());
    return children.size() == 1 ? children[0] : -1;
}

class EveryEnd : public ::testing::TestWithParam<std::tuple<EndCase, Library>> {};

TEST_P(EveryEnd, EndsTheProgramAndLeavesNothing)
{
    const auto& [c, library] = GetParam();
    const bool compat = !library.directory.empty();
    if (compat)
        SKIP_WITHOUT_COMPAT_LIBRARY();
    if (const std::string why = c.state.unavailable ? c.state.unavailable(compat) : ""; !why.empty())
        GTEST_SKIP() << why;

    EndingRun run(c.state.where, library);
    c.state.prepare(run);
    useDrivenClock(run.options, run.clock, run.preload);
    ChildProcess started(run.options);
    int sent = 0;
    const SendSignal send = [&] {
        const pid_t receiver = receiverOf(c, started);
        if (receiver > 0 && kill(receiver, c.signalNumber) == 0)
            ++sent;
    };
    ASSERT_TRUE(c.state.reach(run, started, send)) << "never reached the state: " << run.err(started);
    const pid_t receiver = receiverOf(c, started);
    ASSERT_GT(receiver, 0) << "the command has not started the program once";
    for (; sent < c.signals; ++sent)
        kill(receiver, c.signalNumber);
    if (c.state.release)
        c.state.release(run);

    EXPECT_EQ(started.wait(hangGuard), c.signalNumber == SIGKILL ? 128 + SIGKILL : 0) << run.err(started);
    EXPECT_TRUE(groupEndsWithin(started.pid(), hangGuard)) << "something of the run was left behind";
    if (c.state.check)
        c.state.check(run, started);
}

INSTANTIATE_TEST_SUITE_P(Run, EveryEnd,
                         ::testing::Combine(::testing::ValuesIn(endCases), ::testing::ValuesIn(libraries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

} // namespace
