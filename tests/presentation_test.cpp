// What the presenter puts on a real display: on private Xvfb servers, the
// full screen at depth 24 against the plain 16-bit mode, and the scene
// fitted into a screensaver's window of many sizes, also when it changes.

#include "display/sdlcompat.h"

#include "support/compatlibrary.h"
#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

namespace {

ProcessOptions onDisplay(const ScratchDir& scratch, const XServer& server)
{
    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["DISPLAY"] = server.display();
    options.unsetEnv = {"SDL_VIDEODRIVER"};
    return options;
}

// What a run on the driven clock showed while it held at `heldFrame`, in
// full colour (the replay helpers give 5-6-5 precision), and how it ended
// when asked to quit next.
struct HeldFrame {
    Picture screen;
    int status = -1;
    std::string out;
    std::string err;
};

HeldFrame showHeldFrame(XServer& server, ProcessOptions options, const ScratchDir& scratch)
{
    const DrivenClockSettings clock = heldFrameClock(scratch.file("held"));
    useDrivenClock(options, clock);
    ChildProcess program(options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(clock.holdFile.c_str(), F_OK) != 0) {
        if (!program.running() || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the program did not hold at its frame: " + program.err());
        sleepSeconds(0.01);
    }
    HeldFrame held;
    held.screen = server.screenshot();
    std::remove(clock.holdFile.c_str());
    held.status = program.wait(60.0);
    held.out = program.out();
    held.err = program.err();
    return held;
}

// The bits per pixel of the screen the presenter sets in a window of this depth.
int presentedBits(int depth)
{
    return depth == 24 ? 32 : depth;
}

std::string showingLine(int boxWidth, int boxHeight, int x, int y, int width, int height, int bits)
{
    std::ostringstream line;
    line << "[DEBUG] Showing the scene at " << boxWidth << "x" << boxHeight << "+" << x << "+" << y << " on a "
         << width << "x" << height << "x" << bits << " screen";
    return line.str();
}

// --- Full screen at depth 24 -------------------------------------------

TEST(FullScreenAtDepth24, ShowsExactlyWhatThePlainSixteenBitModeShows)
{
    if (linkedToCompatLayer())
        GTEST_SKIP() << "sdl12-compat widens the plain mode's 5-6-5 its own way, not by shifting";
    XServer server(24);
    ScratchDir plainRun, presentedRun;
    ProcessOptions plain = onDisplay(plainRun, server);
    plain.setEnv["FULLSCR_PLAIN_MODE"] = "1";
    const HeldFrame byLibrary = showHeldFrame(server, plain, plainRun);
    const HeldFrame presented = showHeldFrame(server, onDisplay(presentedRun, server), presentedRun);
    EXPECT_EQ(byLibrary.status, 0) << byLibrary.err;
    EXPECT_EQ(presented.status, 0) << presented.err;

    // The first run drew into the library's 16-bit screen, the second into
    // a 32-bit screen of its own.
    const std::string converted = showingLine(800, 600, 0, 0, 800, 600, 32);
    EXPECT_EQ(countLines(byLibrary.out, converted), 0);
    EXPECT_EQ(countLines(presented.out, converted), 1);
    ASSERT_EQ(presented.screen.width, byLibrary.screen.width);
    ASSERT_EQ(presented.screen.height, byLibrary.screen.height);
    EXPECT_NE(byLibrary.screen.at(400, 100), black);
    // Every bit of every pixel: the samePicture compare would not see how
    // the 5-6-5 colours were widened.
    int differing = 0;
    for (size_t i = 0; i < presented.screen.pixels.size(); ++i)
        if (presented.screen.pixels[i] != byLibrary.screen.pixels[i] && differing++ == 0)
            ADD_FAILURE() << "first at " << i % size_t(presented.screen.width) << "," << i / size_t(presented.screen.width)
                          << ": " << presented.screen.pixels[i] << " instead of " << byLibrary.screen.pixels[i];
    EXPECT_EQ(differing, 0);
}

// --- In a screensaver's window -----------------------------------------

// A window of the daemon's kind (see resizingwindow.cpp), with its id.
class DaemonWindow {
public:
    DaemonWindow(const XServer& server, const ScratchDir& scratch, std::vector<std::string> sizes)
    {
        ProcessOptions options;
        options.argv = {RESIZING_WINDOW_PROGRAM};
        options.argv.insert(options.argv.end(), sizes.begin(), sizes.end());
        options.setEnv["DISPLAY"] = server.display();
        options.stdoutPath = scratch.file("window.txt");
        process = std::make_unique<ChildProcess>(options);
        for (int i = 0; i < 1000 && splitLines(process->out()).empty() && process->running(); ++i)
            sleepSeconds(0.01);
        if (splitLines(process->out()).empty())
            throw std::runtime_error("the window did not appear");
        windowId = splitLines(process->out()).front();
    }

    const std::string& id() const { return windowId; }
    // Resizes the window to its second size; true once it is done.
    bool resize()
    {
        process->signal(SIGUSR1);
        return process->waitForLines("resized", 1, 20.0);
    }

private:
    std::unique_ptr<ChildProcess> process;
    std::string windowId;
};

struct Box {
    int x, y, width, height;
};

// The window as it should look: black, with the scene scaled by nearest
// neighbour into `box`. At a whole scale every scene pixel is a block of that
// size; otherwise each window pixel shows the scene pixel under its centre.
Picture fittedScene(int windowWidth, int windowHeight, const Box& box, int wholeScale, const Picture& scene)
{
    Picture window(windowWidth, windowHeight, black);
    for (int v = 0; v < box.height; ++v)
        for (int u = 0; u < box.width; ++u) {
            const int sceneX = wholeScale ? u / wholeScale : int((2L * u + 1) * scene.width / (2L * box.width));
            const int sceneY = wholeScale ? v / wholeScale : int((2L * v + 1) * scene.height / (2L * box.height));
            window.at(box.x + u, box.y + v) = scene.at(sceneX, sceneY);
        }
    return window;
}

struct FitCase {
    const char* name;
    int depth;
    int width, height; // the window's, which covers the screen
    Box box;
    int wholeScale; // 0 when the scale is not a whole number
};

void PrintTo(const FitCase& fitCase, std::ostream* out)
{
    *out << fitCase.name;
}


// The held frame of a run fitted as `c` says, at the top-left of the
// screenshot: the lines that tell the fit, and the picture.
void expectFittedHeldFrame(const HeldFrame& held, const FitCase& c)
{
    EXPECT_EQ(held.status, 0) << held.err;
    const std::vector<std::string> out = splitLines(held.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.at(1), showingLine(c.box.width, c.box.height, c.box.x, c.box.y, c.width, c.height,
                                     presentedBits(c.depth)));
    EXPECT_EQ(out.at(2), "[DEBUG] Got screen: " + std::to_string(c.width) + "x" + std::to_string(c.height));
    ExpectedScene expected(shippedImages, replaySeed);
    expected.advanceTo(heldFrame);
    EXPECT_TRUE(samePicture(crop(held.screen, 0, 0, c.width, c.height),
                            fittedScene(c.width, c.height, c.box, c.wholeScale, expected.compose()), c.name));
}

class InAWindow : public ::testing::TestWithParam<FitCase> {};

TEST_P(InAWindow, TheSceneFitsCentredOnBlack)
{
    const FitCase& c = GetParam();
    XServer server(c.depth, c.width, c.height);
    ScratchDir scratch;
    DaemonWindow window(server, scratch, {std::to_string(c.width), std::to_string(c.height)});
    ProcessOptions options = onDisplay(scratch, server);
    options.setEnv["SDL_WINDOWID"] = window.id();
    expectFittedHeldFrame(showHeldFrame(server, options, scratch), c);
}

const FitCase fitCases[] = {
    {"FullHd", 24, 1920, 1080, {240, 0, 1440, 1080}, 0},
    {"Sxga", 24, 1280, 1024, {0, 32, 1280, 960}, 0},
    {"DaemonPreview", 24, 725, 407, {91, 0, 542, 407}, 0},
    {"Vga", 24, 640, 480, {0, 0, 640, 480}, 0},
    {"SceneSize", 24, 800, 600, {0, 0, 800, 600}, 1},
    {"Twice", 24, 1600, 1200, {0, 0, 1600, 1200}, 2},
    {"VgaAtDepth16", 16, 640, 480, {0, 0, 640, 480}, 0},
};

INSTANTIATE_TEST_SUITE_P(Xvfb, InAWindow, ::testing::ValuesIn(fitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Full screen on a desktop of another size ---------------------------

// The display's resolution stays as it is: full screen is a screen of the
// desktop's own size, with the scene fitted into it as into a window (on
// whichever library the suite runs on).
class FullScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(FullScreen, FitsTheSceneToTheDesktopCentredOnBlack)
{
    const FitCase& c = GetParam();
    XServer server(c.depth, c.width, c.height);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    // SDL 2 and the D-Bus library under it keep allocations until exit.
    options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    const HeldFrame held = showHeldFrame(server, options, scratch);
    ASSERT_EQ(held.screen.width, c.width);
    ASSERT_EQ(held.screen.height, c.height);
    expectFittedHeldFrame(held, c);
}

const FitCase desktopCases[] = {
    {"FullHd", 24, 1920, 1080, {240, 0, 1440, 1080}, 0},
    {"Sxga", 24, 1280, 1024, {0, 32, 1280, 960}, 0},
    {"Vga", 24, 640, 480, {0, 0, 640, 480}, 0},
    {"SxgaAtDepth16", 16, 1280, 1024, {0, 32, 1280, 960}, 0},
};

INSTANTIATE_TEST_SUITE_P(Xvfb, FullScreen, ::testing::ValuesIn(desktopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes screenshots until the window shows the scene fitted into `box`.
bool showsFitted(XServer& server, int width, int height, const Box& box, const Picture& scene)
{
    const Picture expected = fittedScene(width, height, box, 0, scene);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (to565(crop(server.screenshot(), 0, 0, width, height)).pixels == to565(expected).pixels)
            return true;
        sleepSeconds(0.2);
    }
    return samePicture(crop(server.screenshot(), 0, 0, width, height), expected, "resized");
}

TEST(InAWindow, FollowsTheWindowWhenItsSizeChanges)
{
    XServer server(24, 1920, 1080);
    ScratchDir scratch;
    DaemonWindow window(server, scratch, {"1920", "1080", "1280", "1024"});
    ProcessOptions options = onDisplay(scratch, server);
    options.setEnv["SDL_WINDOWID"] = window.id();
    // Held from the start for good, so every frame shows the scene as it starts.
    useDrivenClock(options, heldFromTheStartClock(scratch.file("held")));
    ChildProcess program(options);
    ExpectedScene expected(shippedImages, replaySeed);
    expected.advanceTo(1);
    const Picture scene = expected.compose();

    const std::string large = showingLine(1440, 1080, 240, 0, 1920, 1080, presentedBits(24));
    ASSERT_TRUE(program.waitForLines(large, 1, 20.0)) << program.err();
    EXPECT_TRUE(showsFitted(server, 1920, 1080, {240, 0, 1440, 1080}, scene));

    ASSERT_TRUE(window.resize());
    ASSERT_TRUE(program.waitForLines(showingLine(1280, 960, 0, 32, 1280, 1024, presentedBits(24)), 1, 20.0))
        << program.err();
    EXPECT_TRUE(showsFitted(server, 1280, 1024, {0, 32, 1280, 960}, scene));
    EXPECT_TRUE(program.running());
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
    EXPECT_EQ(countLines(program.out(), large), 1);
}

// --- Full screen on several monitors -------------------------------------

// Waits for `frames` more frames of a running program: what it shows by then
// follows what it was told before.
bool framesMore(ChildProcess& program, int frames)
{
    return program.waitForLines("[DEBUG] Frame start", countLines(program.out(), "[DEBUG] Frame start") + frames, 20.0);
}

struct Monitor {
    const char* name;
    Box area; // of the screen
};

// Adds a RandR monitor on the server, shown by `output` ("none": by none).
void addMonitor(const XServer& server, const Monitor& monitor, const char* output)
{
    const Box& a = monitor.area;
    std::ostringstream geometry;
    geometry << a.width << "/" << a.width / 4 << "x" << a.height << "/" << a.height / 4 << "+" << a.x << "+" << a.y;
    ProcessOptions xrandr;
    xrandr.argv = {"/usr/bin/xrandr", "--setmonitor", monitor.name, geometry.str(), output};
    xrandr.setEnv["DISPLAY"] = server.display();
    if (runCommand(xrandr, 20.0) != 0)
        throw std::runtime_error("xrandr did not set the monitor " + std::string(monitor.name));
}

// Sets RandR monitors on the server, as a desktop of several monitors has
// them: the first takes the screen's one output, the others none.
void setMonitors(const XServer& server, const std::vector<Monitor>& monitors)
{
    for (size_t i = 0; i < monitors.size(); ++i)
        addMonitor(server, monitors[i], i == 0 ? "screen" : "none");
}

void deleteMonitor(const XServer& server, const char* name)
{
    ProcessOptions xrandr;
    xrandr.argv = {"/usr/bin/xrandr", "--delmonitor", name};
    xrandr.setEnv["DISPLAY"] = server.display();
    if (runCommand(xrandr, 20.0) != 0)
        throw std::runtime_error("xrandr did not delete the monitor " + std::string(name));
}

// Each monitor's part of the screen shows the scene fitted into its box (in
// the screen's coordinates), centred on black.
::testing::AssertionResult showsOnEachMonitor(const Picture& shot, const std::vector<Monitor>& monitors,
                                              const std::vector<Box>& boxes, const Picture& scene)
{
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Box& m = monitors[i].area;
        const Box& b = boxes.at(i);
        const ::testing::AssertionResult shown = samePicture(
            crop(shot, m.x, m.y, m.width, m.height),
            fittedScene(m.width, m.height, {b.x - m.x, b.y - m.y, b.width, b.height}, 0, scene), monitors[i].name);
        if (!shown)
            return shown;
    }
    return ::testing::AssertionSuccess();
}

// The scene as it starts, which every frame shows on the clock held from the start.
Picture startingScene()
{
    ExpectedScene expected(shippedImages, replaySeed);
    expected.advanceTo(1);
    return expected.compose();
}

struct MonitorsCase {
    const char* name;
    int width, height; // the screen's
    std::vector<Monitor> monitors;
    std::vector<Box> boxes; // where the scene goes, one for each monitor
};

void PrintTo(const MonitorsCase& c, std::ostream* out)
{
    *out << c.name;
}

class OnSeveralMonitors : public ::testing::TestWithParam<MonitorsCase> {};

TEST_P(OnSeveralMonitors, EachShowsTheSceneFittedToIt)
{
    const MonitorsCase& c = GetParam();
    XServer server(24, c.width, c.height);
    setMonitors(server, c.monitors);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    useDrivenClock(options, heldFromTheStartClock(scratch.file("held")));
    ChildProcess program(options);
    for (const Box& box : c.boxes)
        ASSERT_TRUE(program.waitForLines(showingLine(box.width, box.height, box.x, box.y, c.width, c.height, 32), 1,
                                         20.0))
            << program.out() << program.err();
    ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", 3, 20.0)) << program.err();
    EXPECT_TRUE(showsOnEachMonitor(server.screenshot(), c.monitors, c.boxes, startingScene()));
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
}

const MonitorsCase monitorsCases[] = {
    {"TwoOfDifferentSizes", 3200, 1080,
     {{"left", {0, 0, 1920, 1080}}, {"right", {1920, 0, 1280, 1024}}},
     {{240, 0, 1440, 1080}, {1920, 32, 1280, 960}}},
    {"ThreeInARow", 3840, 1024,
     {{"one", {0, 0, 1280, 1024}}, {"two", {1280, 0, 1024, 768}}, {"three", {2304, 0, 1536, 1024}}},
     {{0, 32, 1280, 960}, {1280, 0, 1024, 768}, {2389, 0, 1365, 1024}}},
    {"OneSmallerThanTheScreen", 1600, 900, {{"only", {0, 0, 1024, 768}}}, {{0, 0, 1024, 768}}},
};

INSTANTIATE_TEST_SUITE_P(Xvfb, OnSeveralMonitors, ::testing::ValuesIn(monitorsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OnSeveralMonitors, FollowsAMonitorAddedAndRemoved)
{
    XServer server(24, 3200, 1080);
    const std::vector<Monitor> one = {{"left", {0, 0, 1920, 1080}}};
    const std::vector<Monitor> two = {one[0], {"right", {1920, 0, 1280, 1024}}};
    const std::string onLeft = showingLine(1440, 1080, 240, 0, 3200, 1080, 32);
    const std::string onRight = showingLine(1280, 960, 1920, 32, 3200, 1080, 32);
    setMonitors(server, one);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    useDrivenClock(options, heldFromTheStartClock(scratch.file("held")));
    ChildProcess program(options);
    const Picture scene = startingScene();
    ASSERT_TRUE(program.waitForLines(onLeft, 1, 20.0)) << program.err();

    addMonitor(server, two[1], "none");
    ASSERT_TRUE(program.waitForLines(onRight, 1, 20.0)) << program.out() << program.err();
    ASSERT_TRUE(framesMore(program, 3));
    EXPECT_TRUE(showsOnEachMonitor(server.screenshot(), two, {{240, 0, 1440, 1080}, {1920, 32, 1280, 960}}, scene));

    deleteMonitor(server, "right");
    ASSERT_TRUE(program.waitForLines(onLeft, 3, 20.0)) << program.out() << program.err();
    ASSERT_TRUE(framesMore(program, 3));
    const Picture shot = server.screenshot();
    EXPECT_TRUE(showsOnEachMonitor(shot, one, {{240, 0, 1440, 1080}}, scene));
    EXPECT_TRUE(samePicture(crop(shot, 1920, 0, 1280, 1080), Picture(1280, 1080, black), "where the monitor was"));
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
}

// --- Full screen on a screen resized ---------------------------------------

// Runs xrandr on the server; throws when it fails.
void xrandr(const XServer& server, const std::vector<std::string>& arguments)
{
    ProcessOptions options;
    options.argv = {"/usr/bin/xrandr"};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.setEnv["DISPLAY"] = server.display();
    if (runCommand(options, 20.0) != 0)
        throw std::runtime_error("xrandr failed on " + server.display());
}

struct ScreenSize {
    int width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// Sets the screen's size with its one output showing all of it, as a
// desktop's display settings do: the screen grows before the output's mode,
// and shrinks after it.
void resizeScreen(const XServer& server, const ScreenSize& size)
{
    xrandr(server, {"--fb", size.name(), "--output", "screen", "--mode", size.name()});
}

struct ResizeCase {
    const char* name;
    std::vector<ScreenSize> sizes; // the first at the start, then each while it runs
};

void PrintTo(const ResizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class FullScreenOnAResizedScreen : public ::testing::TestWithParam<ResizeCase> {};

// Xvfb never grows past the size it started with: it starts at the largest,
// with the others as modes of its output, and the run starts at the first.
TEST_P(FullScreenOnAResizedScreen, CoversEachNewScreenWithTheSceneFittedToIt)
{
    const ResizeCase& c = GetParam();
    const ScreenSize largest{1600, 1200};
    XServer server(24, largest.width, largest.height);
    for (const ScreenSize& size : c.sizes)
        if (size.width != largest.width || size.height != largest.height) {
            xrandr(server, {"--newmode", size.name(), "0", std::to_string(size.width), "0", "0", "0",
                            std::to_string(size.height), "0", "0", "0"});
            xrandr(server, {"--addmode", "screen", size.name()});
        }
    resizeScreen(server, c.sizes.front());
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    // SDL 2 and the D-Bus library under it keep allocations until exit.
    options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    // Held from the start for good: every frame shows the scene as it
    // starts, and input stays ignored (a screen that shrinks moves the
    // pointer into it).
    useDrivenClock(options, heldFromTheStartClock(scratch.file("held")));
    ChildProcess program(options);
    const Picture scene = startingScene();
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        const ScreenSize& size = c.sizes[i];
        SCOPED_TRACE(size.name());
        if (i > 0)
            resizeScreen(server, size);
        // The window covers the new screen from its top left, and the scene
        // is fitted to all of it.
        ASSERT_TRUE(program.waitForLines(showingLine(size.width, size.height, 0, 0, size.width, size.height, 32), 1,
                                         20.0))
            << program.out() << program.err();
        ASSERT_TRUE(framesMore(program, 3));
        const Picture shot = server.screenshot();
        ASSERT_EQ(shot.width, size.width);
        ASSERT_EQ(shot.height, size.height);
        EXPECT_TRUE(showsFitted(server, size.width, size.height, {0, 0, size.width, size.height}, scene));
    }
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
}

const ResizeCase resizeCases[] = {
    {"GrownThenShrunk", {{1024, 768}, {1600, 1200}, {800, 600}}},
    {"ShrunkTwice", {{1600, 1200}, {1024, 768}, {800, 600}}},
};

INSTANTIATE_TEST_SUITE_P(Xvfb, FullScreenOnAResizedScreen, ::testing::ValuesIn(resizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- In a window of its own -----------------------------------------------

// The first window named `name` in the tree under `parent` (a window
// manager puts its clients' windows in frames of its own); 0 when none is.
Window windowNamed(Display* display, Window parent, const char* name)
{
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title && std::string(title) == name)
            found = children[i];
        if (title)
            XFree(title);
        if (!found)
            found = windowNamed(display, children[i], name);
    }
    if (children)
        XFree(children);
    return found;
}

// Asks a window to close as a window manager's close button does.
void closeAsTheWindowManagerDoes(Display* display, Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
}

enum class WindowEnd { byAKey, byItsClose };

void PrintTo(WindowEnd end, std::ostream* out)
{
    *out << (end == WindowEnd::byAKey ? "by a key" : "by its close");
}

class InAWindowOfItsOwn : public ::testing::TestWithParam<WindowEnd> {};

TEST_P(InAWindowOfItsOwn, IsFittedAtEachSizeAndEndsAsAWindowDoes)
{
    XServer server(24, 1280, 1024);
    ProcessOptions managerOptions;
    managerOptions.argv = {"/usr/bin/evilwm"};
    managerOptions.setEnv["DISPLAY"] = server.display();
    ChildProcess manager(managerOptions);
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);

    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    options.setEnv["FULLSCR_WINDOW"] = "640x480";
    useDrivenClock(options, heldFromTheStartClock(scratch.file("held")));
    ChildProcess program(options);
    ASSERT_TRUE(program.waitForLines(showingLine(640, 480, 0, 0, 640, 480, 32), 1, 20.0)) << program.err();
    Window window = 0;
    for (int i = 0; i < 1000 && !(window = windowNamed(display, DefaultRootWindow(display), "fullscr")); ++i)
        sleepSeconds(0.01);
    ASSERT_NE(window, 0u) << "no window named fullscr";

    // Resized by the user: the scene is fitted to the new size.
    XMoveResizeWindow(display, window, 0, 0, 1000, 500);
    XSync(display, False);
    ASSERT_TRUE(program.waitForLines(showingLine(666, 500, 167, 0, 1000, 500, 32), 1, 20.0))
        << program.out() << program.err();
    ASSERT_TRUE(framesMore(program, 3));
    // Read from the screen where the window is (its visual may be any).
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    EXPECT_TRUE(samePicture(crop(server.screenshot(), left, top, 1000, 500),
                            fittedScene(1000, 500, {167, 0, 666, 500}, 0, startingScene()), "resized"));

    // The clock let go, past the half second in which input is ignored:
    // the pointer over the window is not the user's wish to stop.
    ASSERT_EQ(std::remove(scratch.file("held").c_str()), 0);
    ASSERT_TRUE(framesMore(program, 20));
    ASSERT_EQ(server.xdotool({"mousemove", "--window", std::to_string(window), "100", "100"}), 0);
    ASSERT_EQ(server.xdotool({"mousemove_relative", "--sync", "10", "10"}), 0);
    ASSERT_EQ(server.xdotool({"click", "1"}), 0);
    ASSERT_TRUE(framesMore(program, 3));
    EXPECT_TRUE(program.running());

    if (GetParam() == WindowEnd::byAKey)
        ASSERT_EQ(server.xdotool({"key", "space"}), 0);
    else
        closeAsTheWindowManagerDoes(display, window);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
    EXPECT_EQ(program.err(), "");
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, InAWindowOfItsOwn, ::testing::Values(WindowEnd::byAKey, WindowEnd::byItsClose),
                         [](const auto& info) { return info.param == WindowEnd::byAKey ? "ByAKey" : "ByItsClose"; });

// --- Full screen on sdl12-compat ---------------------------------------

// Run on sdl12-compat whichever library the suite runs on: without a window
// manager, a full screen of another size than the desktop's shows an
// enlarged corner of the scene there.
TEST(FullScreenOnSdl12Compat, FitsTheSceneToADesktopOfAnotherSize)
{
    SKIP_WITHOUT_COMPAT_LIBRARY();
    XServer server(24, 1280, 1024);
    ScratchDir scratch;
    ProcessOptions options = onDisplay(scratch, server);
    options.setEnv["LD_LIBRARY_PATH"] = compatLibraryDir;
    // SDL 2 and the D-Bus library under it keep allocations until exit.
    options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    const HeldFrame held = showHeldFrame(server, options, scratch);
    EXPECT_EQ(held.status, 0) << held.err;

    const std::vector<std::string> out = splitLines(held.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.at(1), showingLine(1280, 960, 0, 32, 1280, 1024, 32));
    EXPECT_EQ(out.at(2), "[DEBUG] Got screen: 1280x1024");
    ExpectedScene expected(shippedImages, replaySeed);
    expected.advanceTo(heldFrame);
    EXPECT_TRUE(samePicture(held.screen, fittedScene(1280, 1024, {0, 32, 1280, 960}, 0, expected.compose()),
                            "sdl12-compat full screen"));
}

} // namespace
