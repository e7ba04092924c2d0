// The program in a Wayland session: through Xwayland, under weston (its X11
// backend, shown in a private Xvfb), as GNOME and KDE run X programs.

#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

// weston on `outer`, with Xwayland started for the first X client; stopped,
// Xwayland with it, when the object goes.
class Weston {
public:
    Weston(const XServer& outer, const ScratchDir& scratch)
    {
        const std::string runtime = scratch.file("runtime");
        std::filesystem::create_directory(runtime);
        chmod(runtime.c_str(), 0700);
        ProcessOptions options;
        options.argv = {"/usr/bin/weston", "--backend=x11-backend.so", "--xwayland", "--width=1024", "--height=768",
                        "--socket=wayland-fullscr-test", "--log=" + scratch.file("weston.log")};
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

private:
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

} // namespace
