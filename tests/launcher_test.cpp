// The installed command on its own terms: its arguments, the window it hands
// to the program and how it relays the program's output (with a stand-in
// program), and each way the screensaver daemon ends a hack (with the real
// program, in windows this test makes and destroys on Xvfb as the daemon
// would).

#include "support/hostile.h"
#include "support/layout.h"
#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Stands in for the program: writes a debug line (unless told to make none,
// as the program is), the window it was given, an error line and an
// unfinished line, then does what the environment asks.
const char stubProgram[] = R"(#!/bin/sh
[ "$FULLSCR_DEBUG_LINES" = 0 ] || echo "[DEBUG] Frame start"
echo "window ${SDL_WINDOWID:-none}"
[ -n "$STUB_ENVIRONMENT" ] && echo "own window ${FULLSCR_WINDOW-unset} at ${SDL_VIDEO_WINDOW_POS-unset}, debug lines ${FULLSCR_DEBUG_LINES-unset}"
[ -n "$STUB_FLOOD" ] && yes "[DEBUG] Frame start" | head -n "$STUB_FLOOD"
echo "[ERROR] Sprite image failed to load!"
printf 'no end of line'
[ -n "$STUB_HOLD" ] && sleep 1000 &
[ -n "$STUB_WAIT" ] && sleep 1000
[ -n "$STUB_SIGNAL" ] && kill -"$STUB_SIGNAL" $$
exit "${STUB_STATUS:-0}"
)";

const char relayedByStub[] = "[ERROR] Sprite image failed to load!\nno end of line";

std::string hex(unsigned long window)
{
    std::ostringstream text;
    text << "0x" << std::hex << window;
    return text.str();
}

// The command laid out as an install lays it out, around the real program
// or the stand-in, with or without the images.
class LaidOut {
public:
    LaidOut(bool realProgram, bool withImages) { layOutCommand(root.path(), withImages, realProgram ? "" : stubProgram); }

    ProcessOptions options(const std::vector<std::string>& arguments, const std::string& display = "")
    {
        ProcessOptions options = programOptions(root, root.path());
        options.argv = {commandIn(root.path())};
        options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
        options.unsetEnv = {"SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW", "SDL_WINDOWID", "FULLSCR_WINDOW",
                            "SDL_VIDEO_WINDOW_POS", "FULLSCR_DEBUG_LINES"};
        if (!display.empty())
            options.setEnv["DISPLAY"] = display;
        return options;
    }

    ScratchDir root;
};

// The test's own X connection, standing in for the daemon.
class WindowMaker {
public:
    explicit WindowMaker(const std::string& name) : display(XOpenDisplay(name.c_str()))
    {
        if (!display)
            throw std::runtime_error("cannot open " + name);
    }
    ~WindowMaker() { XCloseDisplay(display); }
    WindowMaker(const WindowMaker&) = delete;
    WindowMaker& operator=(const WindowMaker&) = delete;

    // A mapped window over the whole 800 x 600 screen.
    Window make(int windowClass = InputOutput)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window window = XCreateWindow(display, root(), 0, 0, 800, 600, 0, CopyFromParent, windowClass,
                                            CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }
    void destroy(Window window)
    {
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    Window root() const { return DefaultRootWindow(display); }

private:
    Display* display;
};

// Waits until the command has set up its handling of the signals that end
// it, its first step: a signal before that ends it by the default action, as
// it would any program.
void waitUntilStarted(pid_t pid)
{
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int i = 0; i < 2000; ++i) {
        for (const std::string& line : splitLines(readFile(status)))
            if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1)
                return;
        sleepSeconds(0.005);
    }
}

TEST(LauncherArguments, ABadOneGetsOneLineAndStatusOne)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* saverWindow; // XSCREENSAVER_WINDOW, or null
        std::string line;
    } cases[] = {
        {{"--bogus"}, nullptr, "fullscr: unknown argument: --bogus (try --help)\n"},
        {{"--root", "extra"}, nullptr, "fullscr: unknown argument: extra (try --help)\n"},
        {{"--window-id"}, nullptr, "fullscr: --window-id needs a window id\n"},
        {{"-window-id"}, nullptr, "fullscr: -window-id needs a window id\n"},
        {{"--window-id", "0x"}, nullptr, "fullscr: not a window id: 0x\n"},
        {{"--window-id", "12ab"}, nullptr, "fullscr: not a window id: 12ab\n"},
        {{"--window-id", "0"}, nullptr, "fullscr: not a window id: 0\n"},
        {{"--window-id", "-5"}, nullptr, "fullscr: not a window id: -5\n"},
        {{"--window-id", "0x100000000"}, nullptr, "fullscr: not a window id: 0x100000000\n"},
        {{"-window", "-geometry"}, nullptr, "fullscr: -geometry needs a geometry (WIDTHxHEIGHT+X+Y)\n"},
        {{"-visual"}, nullptr, "fullscr: -visual needs a visual\n"},
        // A place from the right or bottom edge, half a size, no size, a
        // size the program does not take.
        {{"-window", "-geometry", "640x480-0-0"}, nullptr,
         "fullscr: not a geometry: 640x480-0-0 (WIDTHxHEIGHT, +X+Y or both)\n"},
        {{"-geometry", "640"}, nullptr, "fullscr: not a geometry: 640 (WIDTHxHEIGHT, +X+Y or both)\n"},
        {{"-geometry", "+5"}, nullptr, "fullscr: not a geometry: +5 (WIDTHxHEIGHT, +X+Y or both)\n"},
        {{"-geometry", "0x600"}, nullptr, "fullscr: not a geometry: 0x600 (WIDTHxHEIGHT, +X+Y or both)\n"},
        {{"-geometry", "16385x600"}, nullptr, "fullscr: not a geometry: 16385x600 (WIDTHxHEIGHT, +X+Y or both)\n"},
        {{"-geometry", "big"}, nullptr, "fullscr: not a geometry: big (WIDTHxHEIGHT, +X+Y or both)\n"},
        // Full screen and in a window of its own there is no visual to choose.
        {{"-visual", "TrueColor"}, nullptr,
         "fullscr: cannot use the visual TrueColor: only the default one is used outside a host's window\n"},
        {{"-window", "-visual", "0x21"}, "0x400001",
         "fullscr: cannot use the visual 0x21: only the default one is used outside a host's window\n"},
        {{"-fps", "-mono", "-install", "-frames"}, nullptr, "fullscr: unknown argument: -frames (try --help)\n"},
        {{}, "0xZZ", "fullscr: XSCREENSAVER_WINDOW is not a window id: 0xZZ\n"},
        {{"--root"}, "window", "fullscr: XSCREENSAVER_WINDOW is not a window id: window\n"},
        // What is echoed is escaped and cut: a terminal or a log takes it as text.
        {{"--\x1b[2Jx"}, nullptr, "fullscr: unknown argument: --\\x1b[2Jx (try --help)\n"},
        {{"--window-id", "1\n2"}, nullptr, "fullscr: not a window id: 1\\x0a2\n"},
        {{std::string(100000, 'a')}, nullptr,
         "fullscr: unknown argument: " + std::string(80, 'a') + "... (try --help)\n"},
    };
    LaidOut command(false, true);
    for (const Case& c : cases) {
        ProcessOptions options = command.options(c.arguments);
        if (c.saverWindow)
            options.setEnv["XSCREENSAVER_WINDOW"] = c.saverWindow;
        ChildProcess launcher(options);
        EXPECT_EQ(launcher.wait(20.0), 1) << c.line;
        EXPECT_EQ(launcher.err(), c.line);
        EXPECT_EQ(launcher.out(), "") << "the program ran for " << c.line;
    }
}

// Where the command is installed is text from outside too.
TEST(LauncherArguments, AnIncompleteInstallIsNamedEscaped)
{
    ScratchDir scratch;
    const std::string root = scratch.file("odd\x1b[2Jname");
    layOutCommand(root, false, stubProgram);
    fs::remove_all(root + "/bin/" BIN_TO_DATA);
    ProcessOptions options = programOptions(scratch, scratch.path());
    options.argv = {commandIn(root)};
    ChildProcess launcher(options);
    EXPECT_EQ(launcher.wait(20.0), 1);
    const std::string err = launcher.err();
    EXPECT_EQ(err.rfind("fullscr: cannot enter ", 0), 0u) << err;
    EXPECT_NE(err.find("odd\\x1b[2Jname"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(splitLines(err).size(), 1u) << err;
}

// The usage and the manual page name every option the command takes.
TEST(LauncherArguments, HelpPrintsAShortUsageAndVersionTheVersion)
{
    LaidOut command(false, true);
    const std::string manual = readFile(FULLSCR_SOURCE_DIR "/doc/fullscr.6");
    const size_t optionsAt = manual.find(".SH OPTIONS"), optionsEnd = manual.find(".SH", optionsAt + 1);
    ASSERT_NE(optionsAt, std::string::npos);
    const std::string optionsSection = manual.substr(optionsAt, optionsEnd - optionsAt);
    for (const char* help : {"--help", "-help"}) {
        SCOPED_TRACE(help);
        ChildProcess launcher(command.options({help}));
        EXPECT_EQ(launcher.wait(20.0), 0);
        const std::string usage = launcher.out();
        EXPECT_EQ(usage.rfind("Usage: fullscr [", 0), 0u) << usage;
        EXPECT_LE(splitLines(usage).size(), 10u);
        EXPECT_EQ(launcher.err(), "");
        for (const char* option : {"-window", "-geometry", "-root", "-window-id", "-visual", "-fps", "-mono",
                                   "-install", "-debug", "-version", "-help"}) {
            // As a word of its own: -window-id does not name -window.
            bool named = false;
            for (size_t at = usage.find(option); at != std::string::npos && !named; at = usage.find(option, at + 1)) {
                const char after = usage[at + std::strlen(option)];
                named = !std::isalnum(static_cast<unsigned char>(after)) && after != '-';
            }
            EXPECT_TRUE(named) << option << " in:\n" << usage;
            // roff writes each dash as \-.
            std::string inRoff;
            for (const char* p = option; *p; ++p)
                inRoff += *p == '-' ? std::string("\\-") : std::string(1, *p);
            EXPECT_NE(optionsSection.find(inRoff), std::string::npos) << option << " in the manual's OPTIONS";
        }
    }
    for (const char* version : {"--version", "-version"}) {
        ChildProcess launcher(command.options({version}));
        EXPECT_EQ(launcher.wait(20.0), 0) << version;
        EXPECT_EQ(launcher.out(), "fullscr " FULLSCR_VERSION "\n");
        EXPECT_EQ(launcher.err(), "");
    }
}

// The program itself, run by hand, says what it is and starts nothing.
TEST(LauncherArguments, TheProgramItselfAnswersHelpAndVersionOnly)
{
    ScratchDir scratch;
    const struct {
        const char* argument;
        int status;
        std::string out, err;
    } cases[] = {
        {"--help", 0, "fullscr's program: run the fullscr command (see fullscr(6))\n", ""},
        {"--version", 0, "fullscr " FULLSCR_VERSION "\n", ""},
        {"-window", 1, "",
         "fullscr's program takes no arguments: -window (run the fullscr command; see fullscr(6))\n"},
        {"\x1b[2J", 1, "",
         "fullscr's program takes no arguments: \\x1b[2J (run the fullscr command; see fullscr(6))\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        ProcessOptions options = programOptions(scratch, scratch.path());
        options.argv = {FULLSCR_PROGRAM, c.argument};
        // Were it to start, it would not find a display, and say so.
        options.unsetEnv = {"SDL_VIDEODRIVER"};
        options.setEnv["DISPLAY"] = ":99999";
        ChildProcess program(options);
        EXPECT_EQ(program.wait(20.0), c.status);
        EXPECT_EQ(program.out(), c.out);
        EXPECT_EQ(program.err(), c.err);
    }
}

// Which window the program gets, and what of its output is passed on where.
TEST(LauncherOnADisplay, HandsTheRightWindowOverAndKeepsAllButDebugLines)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    const Window saver = daemon.make(), other = daemon.make();
    enum Given { none, saverWindow, otherWindow, rootWindow };
    struct Case {
        std::vector<std::string> arguments;
        bool saverWindowSet; // XSCREENSAVER_WINDOW holds `saver`
        Given expected;
    } cases[] = {
        {{}, false, none},
        {{}, true, saverWindow},
        {{"--window-id", hex(other)}, false, otherWindow},
        {{"-window-id", std::to_string(other)}, false, otherWindow},
        {{"--window-id", hex(other)}, true, otherWindow},
        {{"--root"}, false, rootWindow},
        {{"-root"}, false, rootWindow},
        {{"--root"}, true, saverWindow}, // the daemon's window is the virtual root
        {{"--root", "--window-id", hex(other)}, true, otherWindow}, // the settings tool's preview
    };
    LaidOut command(false, true);
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments)
            name += argument + " ";
        SCOPED_TRACE(name + (c.saverWindowSet ? "with XSCREENSAVER_WINDOW" : ""));
        ProcessOptions options = command.options(c.arguments, server.display());
        if (c.saverWindowSet)
            options.setEnv["XSCREENSAVER_WINDOW"] = hex(saver);
        ChildProcess launcher(options);
        EXPECT_EQ(launcher.wait(20.0), 0);
        if (c.expected == none) {
            // Full screen: the program's own streams, untouched.
            EXPECT_EQ(launcher.out(), std::string("window none\n") + relayedByStub);
            EXPECT_EQ(launcher.err(), "");
            continue;
        }
        const Window window = c.expected == saverWindow ? saver : c.expected == otherWindow ? other : daemon.root();
        EXPECT_EQ(launcher.out(), "");
        EXPECT_EQ(launcher.err(), "window " + std::to_string(window) + "\n" + relayedByStub);
    }
}

// The hosts' arguments for their hacks, and the environment each leads the
// program to: which window (SDL_WINDOWID), a window of its own
// (FULLSCR_WINDOW, and its place in SDL_VIDEO_WINDOW_POS), and whether it
// makes debug lines (FULLSCR_DEBUG_LINES). A refusal is one line and status 1.
TEST(LauncherOnADisplay, TakesTheHostsArgumentsAndSetsTheProgramsEnvironment)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    const Window saver = daemon.make();
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const unsigned long rootVisual = XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display)));
    XCloseDisplay(display);
    const std::string root = std::to_string(daemon.root());
    enum Stream { toOut, toErr, refused };
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> inherited;
        Stream stream;
        std::string lines; // the stand-in's, before relayedByStub; or the refusal
    } cases[] = {
        {{}, {}, toOut, "window none\nown window unset at unset, debug lines 0\n"},
        {{"-fps", "-mono", "-install"}, {}, toOut, "window none\nown window unset at unset, debug lines 0\n"},
        {{"--fps", "--mono", "--install"}, {}, toOut, "window none\nown window unset at unset, debug lines 0\n"},
        {{"-visual", "default"}, {}, toOut, "window none\nown window unset at unset, debug lines 0\n"},
        // Only a window of its own has a geometry.
        {{"-geometry", "640x480+10+20"}, {}, toOut, "window none\nown window unset at unset, debug lines 0\n"},
        {{"-window"}, {}, toOut, "window none\nown window 800x600 at unset, debug lines 0\n"},
        {{"--window"}, {}, toOut, "window none\nown window 800x600 at unset, debug lines 0\n"},
        {{"-window", "-geometry", "640x480"}, {}, toOut, "window none\nown window 640x480 at unset, debug lines 0\n"},
        {{"-window", "-geometry", "640x480+10+20"}, {}, toOut,
         "window none\nown window 640x480 at 10,20, debug lines 0\n"},
        {{"--geometry=+5+6", "-window"}, {}, toOut, "window none\nown window 800x600 at 5,6, debug lines 0\n"},
        {{"-window", "-visual", "Default"}, {}, toOut, "window none\nown window 800x600 at unset, debug lines 0\n"},
        // Asked for in so many words, over whatever the environment says.
        {{"-window"}, {{"SDL_WINDOWID", root}, {"XSCREENSAVER_WINDOW", hex(saver)}, {"FULLSCR_DEBUG_LINES", "1"}},
         toOut, "window none\nown window 800x600 at unset, debug lines 0\n"},
        // The later of -root and -window; -window-id over both.
        {{"-root", "-window"}, {}, toOut, "window none\nown window 800x600 at unset, debug lines 0\n"},
        {{"-window", "-root"}, {}, toErr, "window " + root + "\nown window unset at unset, debug lines 0\n"},
        {{"-window", "-window-id", hex(saver)}, {}, toErr,
         "window " + std::to_string(saver) + "\nown window unset at unset, debug lines 0\n"},
        {{"-root", "-fps"}, {{"FULLSCR_WINDOW", "1x1"}}, toErr,
         "window " + root + "\nown window unset at unset, debug lines 0\n"},
        // The host's window meets a visual that is its own, by id or class.
        {{"-root", "-visual", hex(rootVisual)}, {}, toErr,
         "window " + root + "\nown window unset at unset, debug lines 0\n"},
        {{"-root", "-visual", std::to_string(rootVisual)}, {}, toErr,
         "window " + root + "\nown window unset at unset, debug lines 0\n"},
        {{"-root", "-visual", "truecolor"}, {}, toErr,
         "window " + root + "\nown window unset at unset, debug lines 0\n"},
        {{"-root", "-visual", "PseudoColor"}, {}, refused,
         "fullscr: cannot use the visual PseudoColor: the window's is " + hex(rootVisual) + " (TrueColor, 24 bits)\n"},
        {{"-window-id", hex(saver), "-visual", "0x7777"}, {}, refused,
         "fullscr: cannot use the visual 0x7777: the window's is " + hex(rootVisual) + " (TrueColor, 24 bits)\n"},
        // Debug lines asked for, and made, in each mode.
        {{"--debug"}, {{"FULLSCR_DEBUG_LINES", "0"}}, toOut,
         "[DEBUG] Frame start\nwindow none\nown window unset at unset, debug lines 1\n"},
        {{"-debug", "-window"}, {}, toOut,
         "[DEBUG] Frame start\nwindow none\nown window 800x600 at unset, debug lines 1\n"},
        {{"-debug", "-root"}, {}, toErr,
         "[DEBUG] Frame start\nwindow " + root + "\nown window unset at unset, debug lines 1\n"},
    };
    LaidOut command(false, true);
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments)
            name += argument + " ";
        for (const auto& [variable, value] : c.inherited)
            name += variable + "=" + value + " ";
        SCOPED_TRACE(name);
        ProcessOptions options = command.options(c.arguments, server.display());
        options.setEnv["STUB_ENVIRONMENT"] = "1";
        for (const auto& [variable, value] : c.inherited)
            options.setEnv[variable] = value;
        ChildProcess launcher(options);
        EXPECT_EQ(launcher.wait(20.0), c.stream == refused ? 1 : 0);
        const std::string expected = c.stream == refused ? c.lines : c.lines + relayedByStub;
        EXPECT_EQ(launcher.out(), c.stream == toOut ? expected : "");
        EXPECT_EQ(launcher.err(), c.stream == toOut ? "" : expected);
    }
}

// In a host's window the command itself holds back the debug lines of a
// program that makes them all the same, unless --debug asks for them.
TEST(LauncherOnADisplay, RelaysDebugLinesOnlyWithDebug)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    const Window saver = daemon.make();
    LaidOut command(false, true);
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--debug" : "without --debug");
        std::vector<std::string> arguments = {"--window-id", hex(saver)};
        if (debug)
            arguments.push_back("--debug");
        ProcessOptions options = command.options(arguments, server.display());
        options.setEnv["STUB_FLOOD"] = "5";
        ChildProcess launcher(options);
        EXPECT_EQ(launcher.wait(20.0), 0);
        EXPECT_EQ(countLines(launcher.err(), "[DEBUG] Frame start"), debug ? 6 : 0) << launcher.err();
        EXPECT_EQ(countLines(launcher.err(), "[ERROR] Sprite image failed to load!"), 1) << launcher.err();
    }
}

TEST(LauncherOnADisplay, TakesTheArgumentsTheDaemonsConfigurationGivesIt)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    std::vector<std::string> arguments;
    const std::string configuration = readFile(FULLSCR_SOURCE_DIR "/config/fullscr.xml");
    for (const std::string key : {"arg=\"", "arg-set=\""})
        for (size_t at = configuration.find(key); at != std::string::npos; at = configuration.find(key, at + 1)) {
            const size_t start = at + key.size();
            // Up to a value's place holder, where a value would go.
            std::istringstream words(configuration.substr(start, configuration.find_first_of("\"%", start) - start));
            for (std::string word; words >> word;)
                arguments.push_back(word);
        }
    ASSERT_FALSE(arguments.empty());
    LaidOut command(false, true);
    ProcessOptions options = command.options(arguments, server.display());
    options.setEnv["XSCREENSAVER_WINDOW"] = hex(daemon.make());
    ChildProcess launcher(options);
    EXPECT_EQ(launcher.wait(20.0), 0) << launcher.err();
}

TEST(LauncherOnADisplay, AWindowThatIsNotThereGetsOneLineAndStatusOne)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    const Window gone = daemon.make();
    daemon.destroy(gone);
    LaidOut command(false, true);
    ChildProcess launcher(command.options({"--window-id", hex(gone)}, server.display()));
    EXPECT_EQ(launcher.wait(20.0), 1);
    EXPECT_EQ(launcher.err(), "fullscr: there is no window " + hex(gone) + " on the display\n");
    EXPECT_EQ(launcher.out(), "");
}

// The stand-in's exit, and what the command makes of it.
TEST(LauncherOnADisplay, PassesTheProgramsEndOnAndNeverWaitsOnItsOutput)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    const Window saver = daemon.make();
    struct Case {
        const char* name;
        std::map<std::string, std::string> stub;
        bool ignoreSigchld; // inherited as ignored, which would leave nothing to wait for
        int status;
    } cases[] = {
        {"a status", {{"STUB_STATUS", "3"}}, false, 3},
        {"a status, SIGCHLD ignored", {{"STUB_STATUS", "3"}}, true, 3},
        {"a crash", {{"STUB_SIGNAL", "SEGV"}}, false, 128 + SIGSEGV},
        {"megabytes of debug lines", {{"STUB_FLOOD", "300000"}}, false, 0},
        {"a child of its own left holding the output", {{"STUB_HOLD", "1"}, {"STUB_STATUS", "4"}}, false, 4},
    };
    LaidOut command(false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions options = command.options({"--window-id", hex(saver)}, server.display());
        for (const auto& [name, value] : c.stub)
            options.setEnv[name] = value;
        if (c.ignoreSigchld) {
            std::vector<std::string> argv = {"/usr/bin/perl", "-e", "$SIG{CHLD} = 'IGNORE'; exec @ARGV or die"};
            argv.insert(argv.end(), options.argv.begin(), options.argv.end());
            options.argv = argv;
        }
        ChildProcess launcher(options);
        EXPECT_EQ(launcher.wait(60.0), c.status);
        EXPECT_EQ(launcher.err(), "window " + std::to_string(saver) + "\n" + relayedByStub);
    }
}

TEST(LauncherOnADisplay, PassesSigtermOnAndRelaysLinesAsTheyCome)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    LaidOut command(false, true);
    ProcessOptions options = command.options({}, server.display());
    options.setEnv["XSCREENSAVER_WINDOW"] = hex(daemon.make());
    options.setEnv["STUB_WAIT"] = "1";
    ChildProcess launcher(options);
    for (int i = 0; i < 1000 && launcher.err().find("[ERROR]") == std::string::npos; ++i)
        sleepSeconds(0.02);
    ASSERT_NE(launcher.err().find("[ERROR]"), std::string::npos) << "the error line waits";
    launcher.signal(SIGTERM);
    // The stand-in ends by the signal passed on: a normal end.
    EXPECT_EQ(launcher.wait(20.0), 0);
}

// Each way the daemon ends a hack, at each stage of its run: the command and
// the program end with status 0 and say nothing.
TEST(LauncherWithTheProgram, EndsQuietlyHoweverAndWheneverTheDaemonEndsIt)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    enum Order { termOnly, windowOnly, termThenWindow, windowThenTerm };
    struct Case {
        const char* name;
        double after; // seconds after the command started
        Order order;
        bool beforeStart; // the window is gone before the command starts
    } cases[] = {
        {"window gone before the start, then SIGTERM", 0.2, windowThenTerm, true},
        {"SIGTERM at once, then the window gone", 0.0, termThenWindow, false},
        {"window gone while starting, then SIGTERM", 0.1, windowThenTerm, false},
        {"SIGTERM while starting, then the window gone", 0.1, termThenWindow, false},
        {"SIGTERM while drawing", 1.5, termOnly, false},
        {"window gone while drawing", 1.5, windowOnly, false},
        {"window gone while drawing, then SIGTERM", 1.5, windowThenTerm, false},
        {"SIGTERM while drawing, then the window gone", 1.5, termThenWindow, false},
    };
    LaidOut command(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window saver = daemon.make();
        if (c.beforeStart)
            daemon.destroy(saver);
        ProcessOptions options = command.options({"--root"}, server.display());
        options.setEnv["XSCREENSAVER_WINDOW"] = hex(saver);
        ChildProcess launcher(options);
        waitUntilStarted(launcher.pid());
        sleepSeconds(c.after);
        if (c.order == termOnly || c.order == termThenWindow)
            launcher.signal(SIGTERM);
        if (c.order != termOnly && !c.beforeStart) {
            sleepSeconds(c.order == termThenWindow ? 0.02 : 0.0);
            daemon.destroy(saver);
        }
        if (c.order == windowThenTerm) {
            sleepSeconds(0.02);
            launcher.signal(SIGTERM);
        }
        EXPECT_EQ(launcher.wait(20.0), 0) << launcher.err();
        EXPECT_EQ(launcher.err(), "");
        EXPECT_EQ(launcher.out(), "");
    }
}

TEST(LauncherWithTheProgram, KeepsTheProgramsErrorLines)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    LaidOut command(true, false);
    ProcessOptions options = command.options({}, server.display());
    options.setEnv["XSCREENSAVER_WINDOW"] = hex(daemon.make());
    ChildProcess launcher(options);
    for (int i = 0; i < 1000 && launcher.err().find("[ERROR] Background 2") == std::string::npos; ++i)
        sleepSeconds(0.02);
    launcher.signal(SIGTERM);
    EXPECT_EQ(launcher.wait(20.0), 0) << launcher.err();
    EXPECT_EQ(launcher.out(), "");
    const std::string err = launcher.err();
    for (const char* line : {"Failed to load image: img/BUBDRIV.EBF", "Failed to load image: img/clouder.bmp",
                             "Failed to load image: img/SEEGRASS.BMP", "[ERROR] Sprite image failed to load!",
                             "[ERROR] Background 1 failed to load!", "[ERROR] Background 2 failed to load!"})
        EXPECT_EQ(countLines(err, line), 1) << line << " in:\n" << err;
    EXPECT_EQ(splitLines(err).size(), 6u) << err;
}

// Whatever standard descriptors the command was started without, each line
// of the program's that is for the log reaches the command's standard
// error: full screen its own error lines, in a window those and the error
// lines it writes to standard output.
TEST(LauncherWithTheProgram, KeepsTheProgramsErrorLinesWhateverDescriptorsItLacks)
{
    XServer server(24);
    LaidOut command(true, false);
    const std::vector<std::string> fullScreenLines = {"Failed to load image: img/BUBDRIV.EBF",
                                                      "Failed to load image: img/clouder.bmp",
                                                      "Failed to load image: img/SEEGRASS.BMP"};
    std::vector<std::string> windowLines = fullScreenLines;
    windowLines.insert(windowLines.end(), {"[ERROR] Sprite image failed to load!", "[ERROR] Background 1 failed to load!",
                                           "[ERROR] Background 2 failed to load!"});
    const struct {
        const char* name;
        bool closeInput, closeOutput;
    } closings[] = {{"none closed", false, false},
                    {"no standard input", true, false},
                    {"no standard output", false, true},
                    {"neither", true, true}};
    for (const bool inAWindow : {false, true})
        for (const auto& closing : closings) {
            SCOPED_TRACE(std::string(inAWindow ? "in a window, " : "full screen, ") + closing.name);
            ProcessOptions options = command.options(inAWindow ? std::vector<std::string>{"--root"}
                                                               : std::vector<std::string>{},
                                                     server.display());
            if (!inAWindow)
                options.setEnv["SDL_VIDEODRIVER"] = "dummy";
            Constraints constraints;
            constraints.closeInput = closing.closeInput;
            constraints.closeOutput = closing.closeOutput;
            options.argv = underConstraints(constraints, options.argv);
            DrivenClockSettings clock;
            clock.quitAfter = 3;
            useDrivenClock(options, clock);
            ChildProcess launcher(options);
            ASSERT_EQ(launcher.wait(20.0), 0) << launcher.err();
            const std::vector<std::string> expected = inAWindow ? windowLines : fullScreenLines;
            std::vector<std::string> lines = splitLines(launcher.err());
            std::sort(lines.begin(), lines.end());
            std::vector<std::string> sorted = expected;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(lines, sorted) << launcher.err();
        }
}

// No [DEBUG] line reaches the command's output in any mode without
// --debug, and with it they all do, where the mode sends the program's lines.
TEST(LauncherWithTheProgram, PassesDebugLinesOnOnlyWithDebug)
{
    XServer server(24);
    LaidOut command(true, true);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool toErr; // a host's window: the lines go to the log
    } modes[] = {{"full screen", {}, false}, {"a window of its own", {"-window"}, false}, {"the root window", {"-root"}, true}};
    for (const auto& mode : modes)
        for (const bool debug : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (debug ? " with --debug" : ""));
            std::vector<std::string> arguments = mode.arguments;
            if (debug)
                arguments.push_back("--debug");
            ProcessOptions options = command.options(arguments, server.display());
            if (mode.arguments.empty())
                options.setEnv["SDL_VIDEODRIVER"] = "dummy";
            DrivenClockSettings clock;
            clock.quitAfter = 3;
            useDrivenClock(options, clock);
            ChildProcess launcher(options);
            ASSERT_EQ(launcher.wait(20.0), 0) << launcher.err();
            const std::string out = launcher.out(), err = launcher.err();
            EXPECT_EQ(err.find("[DEBUG]") != std::string::npos, debug && mode.toErr) << err;
            EXPECT_EQ(out.find("[DEBUG]") != std::string::npos, debug && !mode.toErr) << out;
            if (debug) {
                EXPECT_GE(countLines(mode.toErr ? err : out, "[DEBUG] Frame start"), 3);
            }
        }
}

// The name of `window` or of the first window below it that has one, with
// that window.
std::pair<Window, std::string> namedWindowBelow(Display* display, Window window)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::pair<Window, std::string> found{window, name};
        XFree(name);
        return found;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::pair<Window, std::string> found{0, ""};
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found.first; ++i)
            found = namedWindowBelow(display, children[i]);
        XFree(children);
    }
    return found;
}

// -window as a user tries it: a window titled fullscr, of the size and place
// -geometry gives, that a key ends.
TEST(LauncherWithTheProgram, OpensAWindowOfItsOwnThatAKeyEnds)
{
    XServer server(24, 1024, 768);
    LaidOut command(true, true);
    const struct {
        std::vector<std::string> arguments;
        int width, height;
        std::optional<std::pair<int, int>> place;
    } cases[] = {
        {{"-window"}, 800, 600, std::nullopt},
        {{"-window", "-geometry", "640x480+30+40"}, 640, 480, std::make_pair(30, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments.back() : c.arguments.front());
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--debug"); // the frames, to know when input counts
        ChildProcess launcher(command.options(arguments, server.display()));
        // Past the half second in which input is ignored.
        ASSERT_TRUE(launcher.waitForLines("[DEBUG] Frame start", 30, 20.0)) << launcher.err();
        Display* display = XOpenDisplay(server.display().c_str());
        ASSERT_NE(display, nullptr);
        const auto [window, title] = namedWindowBelow(display, DefaultRootWindow(display));
        EXPECT_EQ(title, "fullscr");
        if (window) {
            XWindowAttributes attributes;
            ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
            EXPECT_EQ(attributes.width, c.width);
            EXPECT_EQ(attributes.height, c.height);
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            if (c.place) {
                EXPECT_EQ(std::make_pair(x, y), *c.place);
            }
            EXPECT_EQ(server.xdotool({"windowfocus", "--sync", std::to_string(window)}), 0);
        }
        XCloseDisplay(display);
        ASSERT_EQ(server.xdotool({"key", "space"}), 0);
        EXPECT_EQ(launcher.wait(20.0), 0) << launcher.err();
        EXPECT_EQ(launcher.err(), "");
    }
}

// The program's refusal reaches the daemon's log as it is: one line.
TEST(LauncherWithTheProgram, AWindowThatCannotBeDrawnInEndsTheRunWithALineAndStatusOne)
{
    XServer server(24);
    WindowMaker daemon(server.display());
    LaidOut command(true, true);
    // A window to take input only, nothing to draw on.
    const std::string window = hex(daemon.make(InputOnly));
    ChildProcess launcher(command.options({"--window-id", window}, server.display()));
    EXPECT_EQ(launcher.wait(20.0), 1);
    EXPECT_EQ(launcher.err(), "[ERROR] Cannot draw in window " + window + ": it is an InputOnly window, which has no pixels\n");
}

} // namespace

// Without /proc (some containers and chroots) the command finds itself from
// how it was run, as a shell found it; where that tells nothing it says so.
TEST(LauncherWithoutProc, FindsItsProgramFromHowItWasRun)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need /proc";
#endif
    if (geteuid() != 0)
        GTEST_SKIP() << "a mount namespace needs root";
    LaidOut command(false, true);
    const struct {
        const char* name;
        const char* run; // in bash, with the command's path as $0
        bool found;
    } cases[] = {
        {"by its path", "exec \"$0\"", true},
        {"by its name on PATH", "PATH=\"${0%/*}:$PATH\" exec fullscr", true},
        {"under a name that is nowhere", "exec -a nowhere \"$0\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions options = command.options({});
        options.argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/bash", "-c",
                        std::string("mount -t tmpfs none /proc && ") + c.run, command.root.file("bin/fullscr")};
        options.setEnv["STUB_STATUS"] = "7"; // the stand-in program ran
        ChildProcess launcher(options);
        if (c.found) {
            EXPECT_EQ(launcher.wait(20.0), 7) << launcher.err();
            EXPECT_EQ(launcher.err(), "");
        } else {
            EXPECT_EQ(launcher.wait(20.0), 1);
            EXPECT_EQ(launcher.err(), "fullscr: cannot tell where this command is installed (no /proc/self/exe, "
                                      "and nowhere is not found as a command)\n");
        }
    }
}
