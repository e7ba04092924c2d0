// The installed command: from any working folder, and as a screensaver hack
// inside a window of the screensaver daemon.

#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// `cmake --install` writes the manifest of what it installed into the build
// folder, where the uninstall target reads it: install_manifest.txt, the
// user's own. Installing one component writes install_manifest_<component>.txt
// instead, so the tests install the one component that holds everything
// and leave the user's manifest alone.
const std::string component = "Unspecified";
const std::string userManifest = FULLSCR_BUILD_DIR "/install_manifest.txt";
const std::string testManifest = FULLSCR_BUILD_DIR "/install_manifest_" + component + ".txt";

// The user's manifest as it is, or that there is none.
std::string stateOf(const std::string& manifest)
{
    return fs::exists(manifest) ? "contents: " + readFile(manifest) : "absent";
}

// Installs the build into a scratch DESTDIR under the prefix /opt/fullscr.
class Installed : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string before = stateOf(userManifest);
        ProcessOptions install;
        install.argv = {CMAKE_PROGRAM, "--install", FULLSCR_BUILD_DIR, "--prefix", "/opt/fullscr", "--component", component};
        install.setEnv["DESTDIR"] = root.path();
        install.stdoutPath = root.file("install.log");
        install.stderrPath = root.file("install.err");
        ASSERT_EQ(runCommand(install, 60.0), 0) << readFile(root.file("install.err"));
        ASSERT_EQ(stateOf(userManifest), before) << "the user's install manifest was touched";
        fs::create_directory(root.file("elsewhere"));
    }

    // The launcher, run from a folder without img/.
    ProcessOptions launcher(const XServer& server)
    {
        ProcessOptions options = programOptions(root, root.file("elsewhere"));
        options.argv = {root.file("opt/fullscr/bin/fullscr")};
        options.setEnv["DISPLAY"] = server.display();
        options.unsetEnv = {"SDL_VIDEODRIVER"};
        return options;
    }

    Picture expectedFrame() const
    {
        ExpectedScene expected(root.file("opt/fullscr/share/fullscr/img"), replaySeed);
        expected.advanceTo(heldFrame);
        return expected.compose();
    }

    ScratchDir root;
};

TEST_F(Installed, PutsEachFileInItsPlaceAndUninstallsFromTheManifest)
{
    const char* files[] = {"bin/fullscr", "libexec/fullscr/fullscr", "share/fullscr/img/BUBDRIV.EBF",
                           "share/fullscr/img/clouder.bmp", "share/fullscr/img/SEEGRASS.BMP",
                           "share/man/man6/fullscr.6", "share/xscreensaver/config/fullscr.xml",
                           "share/applications/screensavers/fullscr.desktop",
                           "share/applications/org.example.fullscr.desktop",
                           "share/icons/hicolor/scalable/apps/org.example.fullscr.svg",
                           "share/metainfo/org.example.fullscr.metainfo.xml"};
    for (const char* file : files)
        EXPECT_TRUE(fs::is_regular_file(root.file(std::string("opt/fullscr/") + file))) << file;

    // The hack folder's entry is the command, by a relative link.
    EXPECT_EQ(fs::read_symlink(root.file("opt/fullscr/libexec/xscreensaver/fullscr")), "../../bin/fullscr");
    EXPECT_EQ(fs::canonical(root.file("opt/fullscr/libexec/xscreensaver/fullscr")),
              fs::canonical(root.file("opt/fullscr/bin/fullscr")));

    const std::string before = stateOf(userManifest);
    ProcessOptions uninstall;
    uninstall.argv = {CMAKE_PROGRAM, "-DMANIFEST=" + testManifest, "-P", FULLSCR_SOURCE_DIR "/cmake/uninstall.cmake"};
    uninstall.setEnv["DESTDIR"] = root.path();
    ASSERT_EQ(runCommand(uninstall, 60.0), 0);
    for (const char* file : files)
        EXPECT_FALSE(fs::exists(root.file(std::string("opt/fullscr/") + file))) << file;
    EXPECT_FALSE(fs::is_symlink(root.file("opt/fullscr/libexec/xscreensaver/fullscr")));
    // Every folder the install made is left empty, so it goes too; the
    // folder that was there before (DESTDIR) stays.
    EXPECT_FALSE(fs::exists(root.file("opt"))) << "the install's folders are left behind";
    EXPECT_TRUE(fs::is_directory(root.path()));
    EXPECT_EQ(stateOf(userManifest), before);
}

TEST_F(Installed, RunsFromAnyFolderAndAKeyEndsIt)
{
    XServer server(16);
    Replay run;
    run.frames = {heldFrame};
    ProcessOptions options = launcher(server);
    options.argv.push_back("--debug"); // the frame lines, to know when input counts
    const ReplayResult result = replayOnDisplay(run, options, server, [&](ChildProcess& program) {
        const std::string frameLine = "[DEBUG] Frame start";
        ASSERT_TRUE(program.waitForLines(frameLine, countLines(program.out(), frameLine) + 3, 20.0));
        ASSERT_EQ(server.xdotool({"key", "space"}), 0);
    });
    EXPECT_TRUE(samePicture(result.frame(heldFrame), expectedFrame(), "held-frame"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST_F(Installed, DrawsFittedInTheScreensaverWindowAndEndsOnSigterm)
{
    // A 16:10 screen: the 4:3 scene fits at twice its size, black at the sides.
    XServer server(24, 1920, 1200);
    ProcessOptions saverOptions;
    saverOptions.argv = {SAVER_WINDOW_PROGRAM};
    saverOptions.setEnv["DISPLAY"] = server.display();
    saverOptions.stdoutPath = root.file("saver.txt");
    ChildProcess saver(saverOptions);
    for (int i = 0; i < 500 && readFile(root.file("saver.txt")).find('\n') == std::string::npos; ++i)
        sleepSeconds(0.01);
    const std::string window = splitLines(readFile(root.file("saver.txt"))).at(0);

    ProcessOptions options = launcher(server);
    options.setEnv["XSCREENSAVER_WINDOW"] = window;
    Replay run;
    run.frames = {heldFrame};
    const ReplayResult result = replayOnDisplay(run, options, server, [](ChildProcess& program) {
        sleepSeconds(0.2);
        program.signal(SIGTERM);
    });

    // Each pixel of the scene a 2 x 2 block, black around where the daemon's window was grey.
    const Picture& shot = result.frame(heldFrame);
    const int left = (1920 - 1600) / 2;
    Picture middle(800, 600, black);
    int unevenBlocks = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const Rgb corner = shot.at(left + 2 * x, 2 * y);
            middle.at(x, y) = corner;
            unevenBlocks += shot.at(left + 2 * x + 1, 2 * y) != corner || shot.at(left + 2 * x, 2 * y + 1) != corner
                            || shot.at(left + 2 * x + 1, 2 * y + 1) != corner;
        }
    EXPECT_TRUE(samePicture(middle, expectedFrame(), "middle"));
    EXPECT_EQ(unevenBlocks, 0);
    for (Point p : {Point{0, 0}, Point{left - 1, 600}, Point{left + 1600, 600}, Point{1919, 1199}})
        EXPECT_EQ(shot.at(p.x, p.y), black) << "at " << p.x << "," << p.y;

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "") << "debug lines are dropped in this mode";
    EXPECT_EQ(result.err, "");
}

} // namespace
