// The program in a Wayland session: through Xwayland, under weston (its X11
// backend, shown in a private Xvfb), as GNOME and KDE run X programs.

#include "support/compatlibrary.h"
#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// weston on `outer`, with Xwayland started for the first X client; stopped,
// Xwayland with it, when the object goes.
class Weston {
public:
    Weston(const XServer& outer, const ScratchDir& scratch)
    {
        runtimeDir = scratch.file("runtime");
        const std::string& runtime = runtimeDir;
        std::filesystem::create_directory(runtime);
        chmod(runtime.c_str(), 0700);
        ProcessOptions options;
        options.argv = {"/usr/bin/weston", "--backend=x11-backend.so", "--xwayland", "--width=1024", "--height=768",
                        std::string("--socket=") + socket, "--log=" + scratch.file("weston.log")};
        options.setEnv["DISPLAY"] = outer.display();
        options.setEnv["XDG_RUNTIME_DIR"] = runtime;
        options.unsetEnv = {"WAYLAND_DISPLAY"};
        options.stdoutPath = scratch.file("weston.out");
        options.stderrPath = scratch.file("weston.err");
        log = scratch.file("weston.log");
        process = std::make_unique<ChildProcess>(options);
        // It names the X display it listens on for Xwayland once it does.
        const std::string said = "xserver listening on display ";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const std::string text = readFile(log);
            const size_t at = text.find(said);
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                const size_t from = at + said.size();
                xDisplay = text.substr(from, text.find('\n', from) - from);
                break;
            }
            if (!process->running() || std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("weston did not start: " + text + readFile(scratch.file("weston.err")));
            sleepSeconds(0.02);
        }
    }

    // Xwayland's display, as DISPLAY spells it.
    const std::string& xwayland() const { return xDisplay; }
    // Where a Wayland client finds weston: WAYLAND_DISPLAY in XDG_RUNTIME_DIR.
    static constexpr const char* socket = "wayland-fullscr-test";
    const std::string& runtime() const { return runtimeDir; }

private:
    std::string runtimeDir;
    std::string log;
    std::string xDisplay;
    std::unique_ptr<ChildProcess> process;
};

void skipWithoutWeston()
{
    if (access("/usr/bin/weston", X_OK) != 0 || access("/usr/bin/Xwayland", X_OK) != 0) {
        if (std::getenv("CI"))
            FAIL() << "weston and Xwayland are not installed";
        GTEST_SKIP() << "weston and Xwayland are not installed";
    }
}

// Xwayland's root window is no surface of the compositor's: a scene drawn
// there would show nowhere, so the program says so and ends.
TEST(OnXwayland, TheRootWindowIsRefusedWithOneLine)
{
    skipWithoutWeston();
    XServer outer(24, 1024, 768);
    ScratchDir scratch;
    Weston weston(outer, scratch);
    Display* display = XOpenDisplay(weston.xwayland().c_str());
    ASSERT_NE(display, nullptr) << "Xwayland did not start";
    const unsigned long root = DefaultRootWindow(display);
    XCloseDisplay(display);

    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["DISPLAY"] = weston.xwayland();
    options.setEnv["SDL_WINDOWID"] = std::to_string(root);
    options.unsetEnv = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
    ASSERT_EQ(runCommand(options, 30.0), 1);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", root);
    EXPECT_EQ(readFile(options.stderrPath), std::string("[ERROR] Cannot draw in window ") + hex
                                                + ": it is the root window of Xwayland, which no screen shows (run "
                                                  "fullscr without --root)\n");
    EXPECT_EQ(readFile(options.stdoutPath), "");
}

// --- Full screen -----------------------------------------------------------

// weston's output, as the outer server shows it.
constexpr int outputWidth = 1024, outputHeight = 768;
// weston's panel, drawn over the top of the output above every window that
// is not full screen.
constexpr int panelHeight = 32;

// The scene as it starts (every frame on the clock held from the start)
// over the whole output, scaled by nearest neighbour: a 4:3 output takes it
// without black bands.
Picture sceneOverTheOutput()
{
    ExpectedScene expected(shippedImages, replaySeed);
    expected.advanceTo(1);
    const Picture scene = expected.compose();
    Picture output(outputWidth, outputHeight, black);
    for (int y = 0; y < outputHeight; ++y)
        for (int x = 0; x < outputWidth; ++x)
            output.at(x, y) = scene.at(int((2L * x + 1) * scene.width / (2L * outputWidth)),
                                       int((2L * y + 1) * scene.height / (2L * outputHeight)));
    return output;
}

// Takes screenshots of the outer server until the output shows `expected`
// (weston repaints in its own time), then compares where the panel is and
// the whole output.
::testing::AssertionResult showsOverTheWholeOutput(const XServer& outer, const Picture& expected)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (to565(crop(outer.screenshot(), 0, 0, outputWidth, outputHeight)).pixels == to565(expected).pixels)
            return ::testing::AssertionSuccess();
        sleepSeconds(0.2);
    }
    const Picture shot = crop(outer.screenshot(), 0, 0, outputWidth, outputHeight);
    const ::testing::AssertionResult panel = samePicture(crop(shot, 0, 0, outputWidth, panelHeight),
                                                         crop(expected, 0, 0, outputWidth, panelHeight), "panel");
    if (!panel)
        return panel;
    return samePicture(shot, expected, "output");
}

// Whether another client can grab the keyboard and the pointer, as a locker
// does; let go again at once.
bool inputGrabbable(const std::string& displayName)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        throw std::runtime_error("cannot open " + displayName);
    const Window root = DefaultRootWindow(display);
    const bool keyboard =
        XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer =
        XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    return keyboard && pointer;
}

struct Library {
    const char* name;
    std::string directory; // for LD_LIBRARY_PATH; empty for the classic one
};

void PrintTo(const Library& library, std::ostream* out)
{
    *out << library.name;
}

class FullScreenOnWeston : public ::testing::TestWithParam<Library> {};

// The classic library's full-screen window is one no window manager sees,
// so the program hands it to weston's; sdl12-compat asks for the state
// itself. Either way nothing of weston's is drawn over the scene, the
// program holds no grab for long, and a key typed on the outer server's
// keyboard reaches it through weston.
TEST_P(FullScreenOnWeston, CoversTheWholeOutputAndAKeyEndsIt)
{
    skipWithoutWeston();
    const Library& library = GetParam();
    if (!library.directory.empty())
        SKIP_WITHOUT_COMPAT_LIBRARY();
    XServer outer(24, outputWidth, outputHeight);
    ScratchDir scratch;
    Weston weston(outer, scratch);

    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["DISPLAY"] = weston.xwayland();
    options.unsetEnv = {"SDL_VIDEODRIVER", "SDL_WINDOWID", "WAYLAND_DISPLAY"};
    if (library.directory.empty()) {
        options.unsetEnv.push_back("LD_LIBRARY_PATH");
    } else {
        options.setEnv["LD_LIBRARY_PATH"] = library.directory;
        // SDL 2 and the D-Bus library under it keep allocations until exit.
        options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    }
    const std::string held = scratch.file("held");
    useDrivenClock(options, heldFromTheStartClock(held));
    ChildProcess program(options);
    ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", 3, 30.0)) << program.err();
    EXPECT_TRUE(showsOverTheWholeOutput(outer, sceneOverTheOutput()));

    // The clock let go, past the half second in which input is ignored, and
    // past the classic library's grabbing again once weston has given its
    // window the focus (a second and a half of the library's own clock):
    // the full screen holds no grab.
    ASSERT_EQ(std::remove(held.c_str()), 0);
    const int frames = countLines(program.out(), "[DEBUG] Frame start");
    ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", frames + 100, 20.0)) << program.err();
    EXPECT_TRUE(inputGrabbable(weston.xwayland())) << "the full screen holds a grab";
    ASSERT_EQ(outer.xdotool({"key", "space"}), 0);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
    EXPECT_EQ(program.err(), "");
    const std::vector<std::string> last = linesOfLastFrame(program.out());
    EXPECT_NE(std::find(last.begin(), last.end(), "[DEBUG] Event type: 2"), last.end()) << "no key ended it";
    EXPECT_FALSE(processGroupExists(program.pid()));
}

// sdl12-compat on SDL2's own Wayland driver, with no X display at all:
// full screen shows, ends on a quit request with status 0, and writes
// nothing to standard error (libdecor, without a plugin, would).
TEST(OnWaylandItself, FullScreenRunsAndSaysNothingOnStandardError)
{
    skipWithoutWeston();
    SKIP_WITHOUT_COMPAT_LIBRARY();
    XServer outer(24, outputWidth, outputHeight);
    ScratchDir scratch;
    Weston weston(outer, scratch);

    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["SDL_VIDEODRIVER"] = "wayland";
    options.setEnv["WAYLAND_DISPLAY"] = Weston::socket;
    options.setEnv["XDG_RUNTIME_DIR"] = weston.runtime();
    options.setEnv["LD_LIBRARY_PATH"] = compatLibraryDir;
    options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
    options.unsetEnv = {"DISPLAY", "SDL_WINDOWID"};
    ChildProcess program(options);
    ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", 10, 30.0)) << program.err();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
    EXPECT_EQ(program.err(), "");
    EXPECT_FALSE(processGroupExists(program.pid()));
}

INSTANTIATE_TEST_SUITE_P(Weston, FullScreenOnWeston,
                         ::testing::Values(Library{"Classic", ""}, Library{"Compat", compatLibraryDir}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
