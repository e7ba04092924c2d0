// The program and the desktop's session bus, on a private Xvfb server. A
// screensaver must leave the screen free to blank: whatever SDL 1.2 library
// it runs on, it asks no screensaver or session manager to hold off, and
// where there is no session bus it starts none.

#include "display/sdlcompat.h"

#include "support/program.h"
#include "support/sessionbus.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

const std::string frameLine = "[DEBUG] Frame start";

// The interfaces through which an application keeps a desktop awake.
const char* const keepAwakeInterfaces[] = {
    "org.freedesktop.ScreenSaver",  "org.gnome.ScreenSaver", "org.mate.ScreenSaver",
    "org.gnome.SessionManager",     "org.mate.SessionManager", "org.kde.Solid.PowerManagement",
    "org.freedesktop.PowerManagement",
};

// The window a screensaver daemon gives its hack, made by a stand-in.
class SaverWindow {
public:
    explicit SaverWindow(const XServer& server)
    {
        ProcessOptions options;
        options.argv = {SAVER_WINDOW_PROGRAM};
        options.setEnv["DISPLAY"] = server.display();
        options.stdoutPath = scratch.file("window.txt");
        owner.emplace(options);
        windowId = waitForFirstLine(scratch.file("window.txt"), *owner);
    }
    const std::string& id() const { return windowId; }

private:
    ScratchDir scratch;
    std::optional<ChildProcess> owner;
    std::string windowId;
};

ProcessOptions onDisplay(const ScratchDir& scratch, const XServer& server, const std::optional<SaverWindow>& window)
{
    ProcessOptions options = programOptions(scratch, FULLSCR_SOURCE_DIR);
    options.setEnv["DISPLAY"] = server.display();
    options.unsetEnv = {"SDL_VIDEODRIVER", "SDL_WINDOWID", "DBUS_SESSION_BUS_ADDRESS", "SDL_VIDEO_ALLOW_SCREENSAVER"};
    if (window)
        options.setEnv["SDL_WINDOWID"] = window->id();
    return options;
}

// Runs the program for a few frames, then asks it to quit as a daemon does.
void runAFewFrames(ChildProcess& program)
{
    ASSERT_TRUE(program.waitForLines(frameLine, 10, 20.0)) << program.err();
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(10.0), 0) << program.err();
    EXPECT_FALSE(processGroupExists(program.pid()));
}

// The bus daemons and their launchers that run for `display`.
std::vector<std::string> busProcessesFor(const std::string& display)
{
    std::vector<std::string> found;
    DIR* processes = opendir("/proc");
    if (!processes)
        return found;
    while (dirent* entry = readdir(processes)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string command = readFile("/proc/" + pid + "/comm");
        if (command != "dbus-daemon\n" && command != "dbus-launch\n")
            continue;
        const std::string environment = readFile("/proc/" + pid + "/environ");
        if (environment.find(std::string("DISPLAY=") + display + '\0') != std::string::npos)
            found.push_back(pid + " " + command);
    }
    closedir(processes);
    return found;
}

struct Where {
    const char* name;
    bool inWindow;
};
const Where places[] = {{"FullScreen", false}, {"InAWindow", true}};

void PrintTo(const Where& where, std::ostream* out)
{
    *out << where.name;
}

// A private X server, with the daemon's window when the case asks for one,
// for one run of the program.
class OnTheSessionBus : public ::testing::TestWithParam<Where> {
protected:
    // Runs the program for a few frames with these variables set, on `bus`
    // when one is given, then asks it to quit as a daemon does.
    void runWith(const std::map<std::string, std::string>& variables, const PrivateBus* bus = nullptr)
    {
        std::optional<SaverWindow> window;
        if (GetParam().inWindow)
            window.emplace(server);
        ProcessOptions options = onDisplay(scratch, server, window);
        if (bus)
            options.setEnv["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
        for (const auto& [name, value] : variables)
            options.setEnv[name] = value;
        ChildProcess program(options);
        runAFewFrames(program);
    }

    XServer server{24};
    ScratchDir scratch;
};

TEST_P(OnTheSessionBus, NothingAsksTheScreensaverToHoldOff)
{
    PrivateBus bus;
    bus.watchMethodCalls();
    runWith({}, &bus);
    const std::string calls = bus.methodCalls();
    for (const char* interface : keepAwakeInterfaces)
        EXPECT_EQ(calls.find(interface), std::string::npos) << interface << " called:\n" << calls;
    EXPECT_EQ(calls.find("Inhibit"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("SimulateUserActivity"), std::string::npos) << calls;
}

// A user who wants SDL2's habit back (SDL_VIDEO_ALLOW_SCREENSAVER=0) gets it:
// the setting is the user's. This also shows that the monitor sees the calls.
TEST_P(OnTheSessionBus, TheUsersOwnSettingStands)
{
    if (!linkedToCompatLayer())
        GTEST_SKIP() << "the classic library never talks to a session bus";
    PrivateBus bus;
    bus.watchMethodCalls();
    runWith({{"SDL_VIDEO_ALLOW_SCREENSAVER", "0"}}, &bus);
    EXPECT_NE(bus.methodCalls().find("org.freedesktop.ScreenSaver"), std::string::npos) << bus.methodCalls();
}

TEST_P(OnTheSessionBus, WithoutABusNoneIsStartedAndNothingIsLeft)
{
    runWith({});
    const std::vector<std::string> left = busProcessesFor(server.display());
    EXPECT_TRUE(left.empty()) << left.front();
    for (const std::string& process : left)
        kill(std::atoi(process.c_str()), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, OnTheSessionBus, ::testing::ValuesIn(places),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
