// The program pointed at every kind of window and screen X offers, on
// private Xvfb servers, on whichever SDL 1.2 library the suite runs on: a
// window it can show the scene in shows it right, at the visual's own
// precision and opaque; any other is refused with one line and status 1;
// either way the window is left fit for new windows inside it. Also its
// window's end (when another client takes the id at once), input in the
// daemon's window, and the X server going away.

#include "display/sdlcompat.h"

#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>

namespace {

// An Xvfb server started with the screens (and visual classes) a case asks for.
class Server {
public:
    explicit Server(const std::vector<std::string>& screens)
    {
        ProcessOptions options;
        options.argv = {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset"};
        options.argv.insert(options.argv.end(), screens.begin(), screens.end());
        options.stdoutPath = scratch.file("display");
        options.stderrPath = scratch.file("xvfb.log");
        process = std::make_unique<ChildProcess>(options);
        for (int i = 0; i < 3000 && process->out().find('\n') == std::string::npos && process->running(); ++i)
            sleepSeconds(0.01);
        const std::string number = process->out();
        if (number.find('\n') == std::string::npos)
            throw std::runtime_error("Xvfb did not start: " + process->err());
        name = ":" + number.substr(0, number.find('\n'));
    }
    ~Server() { stop(); }
    const std::string& display() const { return name; }
    void stop()
    {
        if (process->running()) {
            process->signal(SIGTERM);
            process->wait(10.0);
        }
    }

private:
    ScratchDir scratch;
    std::unique_ptr<ChildProcess> process;
    std::string name;
};

// A drawable made by visualwindow.cpp, kept while the object lives.
class TestWindow {
public:
    TestWindow(const Server& server, const ScratchDir& scratch, const std::vector<std::string>& arguments,
               const std::string& tag = "window")
    {
        ProcessOptions options;
        options.argv = {VISUAL_WINDOW_PROGRAM};
        options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
        options.setEnv["DISPLAY"] = server.display();
        options.stdoutPath = scratch.file(tag + ".txt");
        options.stderrPath = scratch.file(tag + ".err");
        process = std::make_unique<ChildProcess>(options);
        for (int i = 0; i < 2000 && splitLines(process->out()).empty() && process->running(); ++i)
            sleepSeconds(0.01);
        if (splitLines(process->out()).empty())
            throw std::runtime_error("the window did not appear: " + process->err());
        windowId = splitLines(process->out()).front();
    }
    const std::string& id() const { return windowId; }
    unsigned long number() const { return std::stoul(windowId, nullptr, 16); }
    // Its client leaves at once, and the server destroys the window.
    void kill()
    {
        process->signal(SIGKILL);
        process->wait(10.0);
    }

private:
    std::unique_ptr<ChildProcess> process;
    std::string windowId;
};

ProcessOptions onDisplay(const ScratchDir& scratch, const Server& server, const std::string& window)
{
    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["DISPLAY"] = server.display();
    options.setEnv["SDL_WINDOWID"] = window;
    options.unsetEnv = {"SDL_VIDEODRIVER"};
    // SDL 2 and the D-Bus library under it keep allocations until exit.
    if (linkedToCompatLayer())
        options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    return options;
}

int trappedErrors = 0;
int trapError(Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}

// Whether a client can make a new window inside the window: it cannot
// when the window was left without a colormap.
bool childWindowCanBeMade(const std::string& displayName, unsigned long window)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    trappedErrors = 0;
    XErrorHandler previous = XSetErrorHandler(trapError);
    XCreateSimpleWindow(display, window, 0, 0, 10, 10, 0, 0, 0);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return trappedErrors == 0;
}

// True when every pixel of the window has all of its alpha bits set (the
// bits of a 32-bit visual's pixels outside its colour masks).
bool everyPixelOpaque(const std::string& displayName, unsigned long window)
{
    Display* display = XOpenDisplay(displayName.c_str());
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    const unsigned long colour = attributes.visual->red_mask | attributes.visual->green_mask
                                 | attributes.visual->blue_mask;
    const unsigned long alpha = 0xFFFFFFFFUL & ~colour;
    bool opaque = image != nullptr;
    for (int y = 0; opaque && y < attributes.height; ++y)
        for (int x = 0; opaque && x < attributes.width; ++x)
            opaque = (XGetPixel(image, x, y) & alpha) == alpha;
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return opaque;
}

// Both pictures cut to the given channel bits (at most the scene's 5-6-5).
::testing::AssertionResult sameAt(const Picture& shown, const Picture& expected, int red, int green, int blue,
                                  const std::string& name)
{
    auto cut = [&](Picture picture) {
        for (Rgb& p : picture.pixels)
            p = {std::uint8_t(p.r & (0xFF << (8 - std::min(red, 5)))), std::uint8_t(p.g & (0xFF << (8 - std::min(green, 6)))),
                 std::uint8_t(p.b & (0xFF << (8 - std::min(blue, 5))))};
        return picture;
    };
    return samePicture(cut(shown), cut(expected), name);
}

struct WindowCase {
    const char* name;
    // sdl12-compat refuses it with this reason instead of showing it (or null).
    const char* compatRefusal;
    std::vector<std::string> screens;    // Xvfb's arguments
    std::vector<std::string> window;     // visualwindow's, or {} for an id no client holds
    const char* refusal;                 // the reason on the line, or null: shown
    int red, green, blue;                // the visual's channel bits
    bool alpha;                          // a 32-bit visual with alpha bits
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class AnyWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AnyWindow, IsShownRightOrRefusedWithOneLineAndLeftFitForNewWindows)
{
    const WindowCase& c = GetParam();
    Server server(c.screens);
    ScratchDir scratch;
    std::unique_ptr<TestWindow> window;
    if (!c.window.empty())
        window = std::make_unique<TestWindow>(server, scratch, c.window);
    const std::string id = window ? window->id() : "0x7654321";
    ProcessOptions options = onDisplay(scratch, server, id);
    const DrivenClockSettings clock = heldFrameClock(scratch.file("held"));
    useDrivenClock(options, clock);
    ChildProcess program(options);

    const char* refusal = linkedToCompatLayer() && c.compatRefusal ? c.compatRefusal : c.refusal;
    if (refusal) {
        EXPECT_EQ(program.wait(60.0), 1);
        EXPECT_EQ(program.err(), "[ERROR] Cannot draw in window " + id + ": " + refusal + "\n");
        EXPECT_EQ(program.out(), "");
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (access(clock.holdFile.c_str(), F_OK) != 0) {
            ASSERT_TRUE(program.running() && std::chrono::steady_clock::now() < deadline)
                << "did not hold at its frame: " << program.err();
            sleepSeconds(0.01);
        }
        const Picture shown = screenshotOf(server.display(), window->number());
        if (c.alpha) {
            EXPECT_TRUE(everyPixelOpaque(server.display(), window->number()));
        }
        std::remove(clock.holdFile.c_str());
        EXPECT_EQ(program.wait(60.0), 0) << program.err();
        EXPECT_EQ(program.err(), "");
        ExpectedScene expected(shippedImages, replaySeed);
        expected.advanceTo(heldFrame);
        EXPECT_TRUE(sameAt(shown, expected.compose(), c.red, c.green, c.blue, c.name));
    }
    if (window && c.window.front() != "--input-only" && c.window.front() != "--pixmap") {
        EXPECT_TRUE(childWindowCanBeMade(server.display(), window->number()));
    }
}

const std::vector<std::string> size = {"800", "600"};
std::vector<std::string> with(std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), size.begin(), size.end());
    return arguments;
}

const WindowCase windowCases[] = {
    {"TrueColor16", nullptr, {"-screen", "0", "800x600x16"}, with({}), nullptr, 5, 6, 5, false},
    {"TrueColor15", nullptr, {"-screen", "0", "800x600x15"}, with({}), nullptr, 5, 5, 5, false},
    {"TrueColor24", nullptr, {"-screen", "0", "800x600x24"}, with({}), nullptr, 8, 8, 8, false},
    // Every put then goes over the X connection, as to a server on another machine.
    {"TrueColor24WithoutSharedMemory", nullptr, {"-screen", "0", "800x600x24", "-extension", "MIT-SHM"}, with({}),
     nullptr, 8, 8, 8, false},
    {"TrueColor30", nullptr, {"-screen", "0", "800x600x30"}, with({}), nullptr, 10, 10, 10, false},
    {"Argb32OnAScreenOf24", nullptr, {"-screen", "0", "800x600x24"}, with({"--depth", "32", "--class", "4"}), nullptr, 8, 8, 8,
     true},
    {"Argb32OnAScreenOf16", nullptr, {"-screen", "0", "800x600x16"}, with({"--depth", "32", "--class", "4"}), nullptr, 8, 8, 8,
     true},
    {"OnAnotherScreenThanDisplays", "it is on screen 1, and sdl12-compat draws only on DISPLAY's screen 0", {"-screen", "0", "800x600x24", "-screen", "1", "800x600x16"},
     with({"--screen", "1"}), nullptr, 5, 6, 5, false},
    {"StaticColor8", nullptr, {"-screen", "0", "800x600x8", "-cc", "2"}, with({}), "its visual is StaticColor of depth 8"
     ": only TrueColor visuals of 15 to 32 bits are drawn", 0, 0,
     0, false},
    {"PseudoColor8", nullptr, {"-screen", "0", "800x600x8", "-cc", "3"}, with({}), "its visual is PseudoColor of depth 8"
     ": only TrueColor visuals of 15 to 32 bits are drawn", 0, 0,
     0, false},
    {"GrayScale8", nullptr, {"-screen", "0", "800x600x8", "-cc", "1"}, with({}), "its visual is GrayScale of depth 8"
     ": only TrueColor visuals of 15 to 32 bits are drawn", 0, 0, 0,
     false},
    {"TrueColor8", nullptr, {"-screen", "0", "800x600x8", "-cc", "4"}, with({}),
     "its TrueColor visual of depth 8 (8 bits a pixel)"
     ": only TrueColor visuals of 15 to 32 bits are drawn", 0, 0, 0, false},
    {"DirectColor24", nullptr, {"-screen", "0", "800x600x24", "-cc", "5"}, with({}), "its visual is DirectColor of depth 24"
     ": only TrueColor visuals of 15 to 32 bits are drawn", 0,
     0, 0, false},
    {"InputOnly", nullptr, {"-screen", "0", "800x600x24"}, with({"--input-only"}),
     "it is an InputOnly window, which has no pixels", 0, 0, 0, false},
    {"Pixmap", nullptr, {"-screen", "0", "800x600x24"}, with({"--pixmap"}), "it is a pixmap, not a window", 0, 0, 0, false},
    {"NoSuchWindow", nullptr, {"-screen", "0", "800x600x24"}, {}, "there is no such window", 0, 0, 0, false},
    {"WiderThanARowCanHold", nullptr, {"-screen", "0", "800x600x24"}, {"16384", "100"},
     "it is 16384x100, larger than the program draws (at most 16383 pixels a side, 7680x4320 in all)", 0, 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Xvfb, AnyWindow, ::testing::ValuesIn(windowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run held at its first frame for good, in the window (full screen when
// `window` is empty), on the real clock.
std::unique_ptr<ChildProcess> runInWindow(const Server& server, const ScratchDir& scratch, const std::string& window)
{
    ProcessOptions options = onDisplay(scratch, server, window);
    if (window.empty()) {
        options.setEnv.erase("SDL_WINDOWID");
        options.unsetEnv.push_back("SDL_WINDOWID");
    }
    useDrivenClock(options, heldFromTheStartClock(scratch.file("held")));
    auto program = std::make_unique<ChildProcess>(options);
    if (!program->waitForLines("[DEBUG] Frame start", 1, 30.0))
        throw std::runtime_error("the program did not start: " + program->err());
    return program;
}

// True once the program has begun three more frames than it had: what it
// was to read and put by then has been read and put.
bool runsThreeMoreFrames(ChildProcess& program)
{
    const int frames = countLines(program.out(), "[DEBUG] Frame start");
    return program.waitForLines("[DEBUG] Frame start", frames + 3, 20.0);
}

// The daemon's client goes, and a new client takes the window's id at once:
// the program ends without a word, and never draws in the stranger's window.
TEST(TheWindowsEnd, EndsTheRunSilentlyWhoeverTakesTheIdNext)
{
    Server server({"-screen", "0", "800x600x24"});
    ScratchDir scratch;
    TestWindow daemons(server, scratch, {"800", "600"}, "daemon");
    const std::unique_ptr<ChildProcess> program = runInWindow(server, scratch, daemons.id());
    daemons.kill();
    TestWindow strangers(server, scratch, {"800", "600"}, "stranger");
    EXPECT_EQ(program->wait(20.0), 0);
    EXPECT_EQ(program->err(), "");
    if (strangers.id() != daemons.id())
        GTEST_SKIP() << "the server gave the new window another id: " << strangers.id();
    const Picture shown = screenshotOf(server.display(), strangers.number());
    EXPECT_TRUE(samePicture(shown, Picture(800, 600, black), "the stranger's window"));
}

// Maps a window over part of the screen and takes it away again, which
// leaves that part to be drawn anew by whoever shows it.
void coverAndUncover(const std::string& displayName)
{
    Display* other = XOpenDisplay(displayName.c_str());
    ASSERT_NE(other, nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(other, DefaultScreen(other));
    const Window cover = XCreateWindow(other, DefaultRootWindow(other), 50, 100, 500, 300, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(other, cover);
    XSync(other, False);
    XDestroyWindow(other, cover);
    XSync(other, False);
    XCloseDisplay(other);
}

// Uncovered, the daemon's window or the full screen shows all of the
// picture again within a few frames, though nothing of the scene moves
// while the clock holds (so no frame would redraw it by itself). The
// daemon's window is wider than the scene and grey of its own: the
// program keeps it black around the scene.
TEST(Uncovered, ShowsTheWholePictureAgain)
{
    Server server({"-screen", "0", "1024x768x24"});
    for (bool inDaemonsWindow : {true, false}) {
        SCOPED_TRACE(inDaemonsWindow ? "in the daemon's window" : "full screen");
        ScratchDir scratch;
        std::unique_ptr<TestWindow> daemons;
        if (inDaemonsWindow)
            daemons = std::make_unique<TestWindow>(server, scratch,
                                                   std::vector<std::string>{"--background", "0x404040", "1000", "600"});
        const std::unique_ptr<ChildProcess> program = runInWindow(server, scratch, daemons ? daemons->id() : "");
        const unsigned long shown = daemons ? daemons->number() : 0;
        // A few frames in, so that what shows is what the frames put.
        ASSERT_TRUE(program->waitForLines("[DEBUG] Frame start", 3, 30.0)) << program->err();
        const Picture before = screenshotOf(server.display(), shown);
        EXPECT_NE(before.at(before.width / 2, before.height / 4), black);
        if (inDaemonsWindow) {
            EXPECT_EQ(before.at(60, 300), black) << "left of the scene";
            EXPECT_EQ(before.at(940, 300), black) << "right of the scene";
        }

        coverAndUncover(server.display());
        ASSERT_TRUE(runsThreeMoreFrames(*program)) << program->err();
        EXPECT_TRUE(samePicture(screenshotOf(server.display(), shown), before, "uncovered"));
        program->signal(SIGTERM);
        EXPECT_EQ(program->wait(20.0), 0) << program->err();
    }
}

// On sdl12-compat the program puts the frames on the layer's own full-screen
// window; when that window is given another size, the scene is fitted to it,
// and fitted again when it gets its first size back.
TEST(TheLayersWindowResized, ShowsTheSceneFittedToEachSize)
{
    if (!linkedToCompatLayer())
        GTEST_SKIP() << "the classic library's full screen is not resized from outside";
    Server server({"-screen", "0", "800x600x16"});
    ScratchDir scratch;
    const std::unique_ptr<ChildProcess> program = runInWindow(server, scratch, "");
    Display* other = XOpenDisplay(server.display().c_str());
    ASSERT_NE(other, nullptr);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count);
    ASSERT_EQ(count, 1u) << "the layer's window alone";
    const Window layers = children[0];
    XFree(children);
    for (const auto& [width, height] : {std::pair{640, 480}, {800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        XResizeWindow(other, layers, unsigned(width), unsigned(height));
        XSync(other, False);
        const std::string line = "[DEBUG] Showing the scene at " + std::to_string(width) + "x" + std::to_string(height)
                                 + "+0+0 on a " + std::to_string(width) + "x" + std::to_string(height) + "x16 screen";
        ASSERT_TRUE(program->waitForLines(line, width == 800 ? 2 : 1, 20.0)) << program->out();
        ASSERT_TRUE(runsThreeMoreFrames(*program)) << program->err();
        const Picture shown = screenshotOf(server.display(), layers);
        EXPECT_EQ(shown.width, width);
        EXPECT_NE(shown.at(width / 2, height / 4), black) << "the sky, in the middle of the top half";
    }
    XCloseDisplay(other);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(20.0), 0) << program->err();
}

// Keys, buttons and motion reach the daemon's window, and a resize brings a
// motion event of the library's own: none of them ends the run.
TEST(InTheDaemonsWindow, NoInputEndsTheRun)
{
    Server server({"-screen", "0", "800x600x24"});
    ScratchDir scratch;
    TestWindow daemons(server, scratch, {"800", "600"});
    const std::unique_ptr<ChildProcess> program = runInWindow(server, scratch, daemons.id());
    ProcessOptions xdotool;
    xdotool.argv = {"/usr/bin/xdotool", "mousemove", "400", "300", "sleep", "0.6", "mousemove", "100", "100",
                    "click", "1", "key", "a", "keydown", "b", "keyup", "b", "windowsize", daemons.id(), "640", "480",
                    "sleep", "0.5", "mousemove", "200", "200"};
    xdotool.setEnv["DISPLAY"] = server.display();
    ASSERT_EQ(runCommand(xdotool, 20.0), 0);
    EXPECT_TRUE(program->waitForLines("[DEBUG] Showing the scene at 640x480+0+0 on a 640x480x32 screen", 1, 20.0))
        << program->err();
    // Still running after the frames that read what the new mode brought.
    EXPECT_TRUE(runsThreeMoreFrames(*program)) << program->err();
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(20.0), 0) << program->err();
}

// The X server goes away in the middle of the run: one line and status 1.
TEST(TheXServerGone, EndsTheRunWithOneLineAndStatusOne)
{
    Server server({"-screen", "0", "800x600x24"});
    ScratchDir scratch;
    TestWindow daemons(server, scratch, {"800", "600"});
    const std::unique_ptr<ChildProcess> program = runInWindow(server, scratch, daemons.id());
    server.stop();
    EXPECT_EQ(program->wait(20.0), 1);
    EXPECT_EQ(program->err(), "[ERROR] Lost the connection to the X server " + server.display() + "\n");
}

} // namespace
