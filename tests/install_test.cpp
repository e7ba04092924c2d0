// The installed command: from any working folder, and as a screensaver hack
// inside a window of the screensaver daemon.

#include "support/expected_scene.h"
#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const unsigned seed = 20261220;
const int heldFrame = 310;

// Installs the build into a scratch DESTDIR under the prefix /opt/fullscr.
class Installed : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessOptions install;
        install.argv = {CMAKE_PROGRAM, "--install", FULLSCR_BUILD_DIR, "--prefix", "/opt/fullscr"};
        install.setEnv["DESTDIR"] = root.path();
        install.stdoutPath = root.file("install.log");
        install.stderrPath = root.file("install.err");
        ASSERT_EQ(runCommand(install, 60.0), 0) << readFile(root.file("install.err"));
        fs::create_directory(root.file("elsewhere"));
    }

    // The launcher, run from a folder without img/, on the driven clock
    // holding `heldFrame` for a screenshot.
    ProcessOptions launcher(const XServer& server, const std::string& pauseFile)
    {
        ProcessOptions options = programOptions(root, root.file("elsewhere"));
        options.argv = {root.file("opt/fullscr/bin/fullscr")};
        options.setEnv["DISPLAY"] = server.display();
        options.unsetEnv = {"SDL_VIDEODRIVER"};
        std::map<std::string, std::string> settings = drivenClockSettings(seed, {});
        settings["DRIVEN_CLOCK_PAUSE_AT"] = std::to_string(heldFrame);
        settings["DRIVEN_CLOCK_PAUSE_FILE"] = pauseFile;
        useDrivenClock(options, settings);
        return options;
    }

    Screenshot expectedFrame() const
    {
        ExpectedScene expected(root.file("opt/fullscr/share/fullscr/img"), seed);
        expected.advanceTo(heldFrame);
        return expected.compose();
    }

    ScratchDir root;
};

TEST_F(Installed, PutsEachFileInItsPlaceAndUninstallsFromTheManifest)
{
    const char* files[] = {"bin/fullscr", "libexec/fullscr/fullscr", "share/fullscr/img/BUBDRIV.EBF",
                           "share/fullscr/img/clouder.bmp", "share/fullscr/img/SEEGRASS.BMP",
                           "share/man/man6/fullscr.6"};
    for (const char* file : files)
        EXPECT_TRUE(fs::is_regular_file(root.file(std::string("opt/fullscr/") + file))) << file;

    ProcessOptions uninstall;
    uninstall.argv = {CMAKE_PROGRAM, "-DMANIFEST=" FULLSCR_BUILD_DIR "/install_manifest.txt", "-P",
                      FULLSCR_SOURCE_DIR "/cmake/uninstall.cmake"};
    uninstall.setEnv["DESTDIR"] = root.path();
    ASSERT_EQ(runCommand(uninstall, 60.0), 0);
    for (const char* file : files)
        EXPECT_FALSE(fs::exists(root.file(std::string("opt/fullscr/") + file))) << file;
}

TEST_F(Installed, RunsFromAnyFolderAndAKeyEndsIt)
{
    XServer server(16);
    ChildProcess program(launcher(server, root.file("paused")));
    Screenshot shot = shootHeldFrame(server, program, root.file("paused"));
    std::string first;
    EXPECT_EQ(mismatches(dumped(shot), expectedFrame(), first), 0) << "first " << first;

    ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", heldFrame + 3, 20.0));
    ASSERT_EQ(server.xdotool({"key", "space"}), 0);
    EXPECT_EQ(program.wait(10.0), 0) << program.err();
    EXPECT_EQ(program.err(), "");
}

TEST_F(Installed, DrawsCentredInTheScreensaverWindowAndEndsOnSigterm)
{
    XServer server(24, 1280, 1024);
    ProcessOptions saverOptions;
    saverOptions.argv = {SAVER_WINDOW_PROGRAM};
    saverOptions.setEnv["DISPLAY"] = server.display();
    saverOptions.stdoutPath = root.file("saver.txt");
    ChildProcess saver(saverOptions);
    for (int i = 0; i < 500 && readFile(root.file("saver.txt")).find('\n') == std::string::npos; ++i)
        sleepSeconds(0.01);
    const std::string window = splitLines(readFile(root.file("saver.txt"))).at(0);

    ProcessOptions options = launcher(server, root.file("paused"));
    options.setEnv["XSCREENSAVER_WINDOW"] = window;
    ChildProcess program(options);
    Screenshot shot = shootHeldFrame(server, program, root.file("paused"));

    // The scene in the middle, black around it where the daemon's window was grey.
    const int left = (1280 - 800) / 2, top = (1024 - 600) / 2;
    Screenshot middle;
    middle.width = 800;
    middle.height = 600;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            middle.pixels.push_back(dumped(shot.at(left + x, top + y)));
    std::string first;
    EXPECT_EQ(mismatches(middle, expectedFrame(), first), 0) << "first " << first;
    for (Point p : {Point{0, 0}, Point{left - 1, 500}, Point{left + 800, 500}, Point{640, top - 1},
                    Point{640, top + 600}, Point{1279, 1023}})
        EXPECT_EQ(shot.at(p.x, p.y), black) << "at " << p.x << "," << p.y;

    sleepSeconds(0.2);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(10.0), 0) << program.err();
    EXPECT_EQ(program.out(), "") << "debug lines are dropped in this mode";
    EXPECT_EQ(program.err(), "");
}

} // namespace
