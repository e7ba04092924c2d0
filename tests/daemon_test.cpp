// The installed command under Debian's screensaver daemon (xscreensaver), set
// up as a user would: the daemon on a private Xvfb, with a home of its own
// whose ~/.xscreensaver runs only this hack (mode one, no lock, no fade, no
// splash), driven with xscreensaver-command. The daemon refuses to run hacks
// as root, so it runs as an unprivileged user.
//
// The hack runs on the driven clock at real pace, so a held frame is known
// exactly; how that frame is scaled to the screen is left to the program:
// every pixel of the picture must show a colour of the scene near the spot
// it stands for.

#include "saverhost.h"

#include "support/compatlibrary.h"
#include "support/expected_scene.h"
#include "support/program.h"
#include "support/sessionbus.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

const unsigned seed = 20261221;
const int heldFrame = 40;
// The hack is to end within a second of the daemon's word (it takes a few
// hundredths); the deadline doubles that for a machine shared by many builds.
// A hack that misses the word runs on for ever.
const double endDeadline = 2.0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts the pixels in the box that show no colour of the scene within a
// pixel of the spot they stand for (any nearest-neighbour scaling passes, a
// shifted, cropped or missing picture does not), and those outside that are
// not black.
int misfits(const Picture& shot, const Picture& scene, Box box, std::string& first)
{
    int count = 0;
    auto note = [&](int x, int y, const std::string& what) {
        if (count++ == 0)
            first = what + " at " + std::to_string(x) + "," + std::to_string(y);
    };
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const Rgb shown = to565(shot.at(x, y));
            const bool inside = x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height;
            if (!inside) {
                if (shown != black)
                    note(x, y, "not black around the scene");
                continue;
            }
            const double sceneX = (x - box.left + 0.5) * scene.width / box.width - 0.5;
            const double sceneY = (y - box.top + 0.5) * scene.height / box.height - 0.5;
            bool found = false;
            for (int sy = int(std::floor(sceneY)) - 1; sy <= int(std::ceil(sceneY)) + 1 && !found; ++sy)
                for (int sx = int(std::floor(sceneX)) - 1; sx <= int(std::ceil(sceneX)) + 1 && !found; ++sx)
                    found = sx >= 0 && sy >= 0 && sx < scene.width && sy < scene.height && scene.at(sx, sy) == shown;
            if (!found)
                note(x, y, "not the scene");
        }
    return count;
}

class UnderTheDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hacks the daemon leaves behind come to this process, which learns
        // their exit status that way.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

        ProcessOptions install;
        // One component, as the install tests do, so the user's install manifest stays as it is.
        install.argv = {CMAKE_PROGRAM, "--install", FULLSCR_BUILD_DIR, "--prefix", "/opt/fullscr", "--component", "Unspecified"};
        install.setEnv["DESTDIR"] = root.path();
        install.stderrPath = root.file("install.err");
        ASSERT_EQ(runCommand(install, 60.0), 0) << readFile(root.file("install.err"));
        launcherPath = fs::canonical(root.file("opt/fullscr/bin/fullscr"));
        programPath = fs::canonical(root.file("opt/fullscr/libexec/fullscr/fullscr"));

        // The unprivileged user reaches the install, a copy of the clock
        // library, its home and a folder for the held frame's marker.
        fs::permissions(root.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::copy_file(DRIVEN_CLOCK_LIBRARY, root.file("drivenclock.so"));
        for (const char* folder : {"home", "run"}) {
            fs::create_directory(root.file(folder));
            ASSERT_EQ(chown(root.file(folder).c_str(), nobody, nobody), 0);
        }
    }

    void TearDown() override
    {
        if (daemon && daemon->running()) {
            command("-exit");
            if (daemon->wait(10.0) < 0)
                daemon->signal(SIGTERM);
            daemon->wait(10.0);
        }
    }

    // Starts a screen of this size and the daemon on it, with only this hack;
    // `hold` makes each run of the hack hold `heldFrame` until released. The
    // daemon gets `environment` on top of the test's.
    void start(int width, int height, bool hold, const std::map<std::string, std::string>& environment = {})
    {
        server = std::make_unique<XServer>(24, width, height);
        DrivenClockSettings clock;
        clock.seed = seed;
        clock.realSleep = true;
        if (hold) {
            clock.holdAt = {heldFrame};
            clock.holdFile = holdFile();
        }
        std::string hack = "/usr/bin/env LD_PRELOAD=" + root.file("drivenclock.so");
        for (const auto& [name, value] : environmentOf(clock))
            if (!value.empty())
                hack += " " + name + "=" + value;
        hack += " " + launcherPath.string() + " --root";
        const std::string settings = "mode:\t\tone\n"
                                     "selected:\t0\n"
                                     "lock:\t\tFalse\n"
                                     "fade:\t\tFalse\n"
                                     "unfade:\t\tFalse\n"
                                     "splash:\t\tFalse\n"
                                     "timeout:\t1:00:00\n"
                                     "cycle:\t\t0:00:00\n"
                                     "dpmsEnabled:\tFalse\n"
                                     "verbose:\tTrue\n"
                                     "programs:\t"
                                     + hack + " \\n\\\n\n";
        writeFile(root.file("home/.xscreensaver"), settings);
        ASSERT_EQ(chown(root.file("home/.xscreensaver").c_str(), nobody, nobody), 0);

        ProcessOptions options = programOptions(root, root.path());
        options.argv = {"/usr/bin/xscreensaver", "-no-splash"};
        options.stdoutPath = root.file("daemon.out");
        options.stderrPath = root.file("daemon.log");
        options.setEnv["HOME"] = root.file("home");
        options.setEnv["DISPLAY"] = server->display();
        options.setEnv["ASAN_OPTIONS"] += ":verify_asan_link_order=0";
        options.unsetEnv = {"SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW", "SDL_WINDOWID", "LD_PRELOAD"};
        for (const auto& [name, value] : environment)
            options.setEnv[name] = value;
        options.unprivilegedUid = nobody;
        useReachableLeakSuppressions(options, root);
        daemon = std::make_unique<ChildProcess>(options);
        for (int i = 0; i < 200 && command("-version") != 0; ++i)
            sleepSeconds(0.1);
        ASSERT_EQ(command("-version"), 0) << log();
    }

    // What xscreensaver-command says, e.g. to -time.
    std::string commandOutput(const std::string& what)
    {
        ProcessOptions options;
        options.argv = {"/usr/bin/xscreensaver-command", what};
        options.setEnv["DISPLAY"] = server->display();
        options.stdoutPath = root.file("command.out");
        runCommand(options, 30.0);
        return readFile(root.file("command.out"));
    }

    // Waits for the daemon's log to say `text`.
    bool waitForLog(const std::string& text)
    {
        for (int i = 0; i < 600 && log().find(text) == std::string::npos; ++i)
            sleepSeconds(0.05);
        return log().find(text) != std::string::npos;
    }

    int command(const std::string& what, const std::string& argument = "")
    {
        ProcessOptions options;
        options.argv = {"/usr/bin/xscreensaver-command", what};
        if (!argument.empty())
            options.argv.push_back(argument);
        options.setEnv["DISPLAY"] = server->display();
        return runCommand(options, 30.0);
    }

    // What the daemon and its hacks wrote.
    std::string log() const { return readFile(root.file("daemon.out")) + readFile(root.file("daemon.log")); }
    std::string holdFile() const { return root.file("run/held"); }

    // The live processes of the hack: the command and the program (with any
    // child of its own), each as its pid.
    std::vector<pid_t> hackProcesses(const fs::path& only = {}) const
    {
        return only.empty() ? liveProcessesOf({launcherPath, programPath}) : liveProcessesOf({only});
    }

    // Waits for a hack (the command) that is not one of `old`, with its program.
    pid_t waitForHack(const std::vector<pid_t>& old = {})
    {
        for (int i = 0; i < 600; ++i) {
            for (pid_t pid : hackProcesses(launcherPath))
                if (std::find(old.begin(), old.end(), pid) == old.end() && !hackProcesses(programPath).empty())
                    return pid;
            sleepSeconds(0.05);
        }
        return 0;
    }

    // Activates the daemon and waits for its hack (the command) and the program.
    pid_t activate()
    {
        EXPECT_EQ(command("-activate"), 0);
        const pid_t hack = waitForHack();
        EXPECT_NE(hack, 0) << log();
        return hack;
    }

    // The screen at the held frame, read from the real root window (xwd
    // reads the daemon's window instead, as the virtual root, and fails on
    // its colormap); then lets the hack go on. Empty when no frame was held.
    Picture heldShot()
    {
        if (!waitForHeldFrame())
            return {};
        Picture shot = screenshotOf(server->display());
        unlink(holdFile().c_str());
        return shot;
    }

    // Stops the daemon, so that a case of a table can start its own.
    void stop()
    {
        TearDown();
        daemon.reset();
    }

    bool waitForHeldFrame()
    {
        for (int i = 0; i < 1200 && access(holdFile().c_str(), F_OK) != 0; ++i)
            sleepSeconds(0.05);
        return access(holdFile().c_str(), F_OK) == 0;
    }

    // Seconds from the daemon's word to the hack until none of `pids` is
    // alive, or -1 past the deadline. The word is the moment the daemon's
    // graphics process logs that it is killing `hack`: that process can be
    // slow to act on a request itself (it has been seen to sleep through its
    // own SIGTERM for three seconds), which is none of the hack's doing.
    double secondsUntilGone(pid_t hack, const std::vector<pid_t>& pids)
    {
        const std::string word = "killing pid " + std::to_string(hack) + " (";
        for (int i = 0; i < 2000 && log().find(word) == std::string::npos; ++i)
            sleepSeconds(0.01);
        const auto since = std::chrono::steady_clock::now();
        for (;;) {
            bool alive = false;
            for (pid_t pid : hackProcesses())
                alive = alive || std::find(pids.begin(), pids.end(), pid) != pids.end();
            if (!alive)
                return secondsSince(since);
            if (secondsSince(since) > endDeadline)
                return -1;
            sleepSeconds(0.01);
        }
    }

    // The command's exit status: reaped here when the daemon's graphics
    // process left it behind, or as the daemon logged it.
    std::optional<int> exitStatus(pid_t hack)
    {
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(hack, &status, WNOHANG) == hack)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            const std::string text = log();
            const size_t line = text.find("child pid " + std::to_string(hack) + " (");
            const size_t with = text.find(" with ", text.find(") exited ", line));
            if (line != std::string::npos && with != std::string::npos)
                return text.compare(with, 13, " with status ") == 0 ? std::atoi(text.c_str() + with + 13) : -1;
            sleepSeconds(0.01);
        }
        return std::nullopt;
    }

    // Ends the hack as a user would and checks that it went cleanly.
    void deactivateAndCheck(pid_t hack)
    {
        const std::vector<pid_t> running = hackProcesses();
        ASSERT_FALSE(running.empty());
        ASSERT_EQ(command("-deactivate"), 0);
        const double took = secondsUntilGone(hack, running);
        EXPECT_GE(took, 0.0) << "still running " << endDeadline << " s after the daemon's word";
        EXPECT_EQ(exitStatus(hack), 0) << log();
        expectCleanLog();
    }

    void expectCleanLog()
    {
        const std::string text = log();
        for (const char* sign : {"X Error", "X error", "crashed", "fullscr:", "[ERROR]", "Sanitizer", "runtime error"})
            EXPECT_EQ(text.find(sign), std::string::npos) << "the daemon's log has \"" << sign << "\":\n" << text;
    }

    Picture expectedFrame() const
    {
        ExpectedScene expected(root.file("opt/fullscr/share/fullscr/img"), seed);
        expected.advanceTo(heldFrame);
        return expected.compose();
    }

    ScratchDir root;
    fs::path launcherPath, programPath;
    std::unique_ptr<XServer> server;
    std::unique_ptr<ChildProcess> daemon;
};

// The held frame fitted on screens wider than 4:3, narrower, and smaller
// than the scene; then moving on.
TEST_F(UnderTheDaemon, ActivatedTheHackShowsTheSceneFittedAndAnimating)
{
    const struct {
        int width, height;
    } screens[] = {{1280, 720}, {1280, 1024}, {640, 480}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height));
        start(screen.width, screen.height, true);
        const pid_t hack = activate();
        ASSERT_NE(hack, 0);
        const Picture held = heldShot();
        ASSERT_GT(held.width, 0) << "no frame was held\n" << log();
        const Box box = fittedBox(screen.width, screen.height);
        std::string first;
        EXPECT_EQ(misfits(held, expectedFrame(), box, first), 0) << "first " << first;

        sleepSeconds(1.0);
        const Picture later = screenshotOf(server->display());
        EXPECT_GT(differingPixels(held, later), box.width * box.height / 10) << "the scene stands still";
        deactivateAndCheck(hack);
        stop();
    }
}

// Ended while drawing frame after frame, and just after it started.
TEST_F(UnderTheDaemon, DeactivatedTheHackEndsCleanlyWithinASecond)
{
    const double runFor[] = {1.5, 0.2};
    for (double seconds : runFor) {
        SCOPED_TRACE("after " + std::to_string(seconds) + " s");
        start(1024, 768, false);
        const pid_t hack = activate();
        ASSERT_NE(hack, 0);
        sleepSeconds(seconds);
        deactivateAndCheck(hack);
        stop();
    }
}

TEST_F(UnderTheDaemon, SelectedAgainTheOldHackEndsCleanlyAndANewOneDraws)
{
    start(1024, 768, true);
    const pid_t first = activate();
    ASSERT_NE(first, 0);
    ASSERT_TRUE(waitForHeldFrame()) << log();
    const std::vector<pid_t> old = hackProcesses();
    unlink(holdFile().c_str());
    sleepSeconds(0.5);

    ASSERT_EQ(command("-select", "1"), 0);
    const double took = secondsUntilGone(first, old);
    EXPECT_GE(took, 0.0) << "the old hack still runs " << endDeadline << " s after the daemon's word";
    EXPECT_EQ(exitStatus(first), 0) << log();
    const pid_t second = waitForHack(old);
    ASSERT_NE(second, 0) << log();
    const Picture shot = heldShot();
    ASSERT_GT(shot.width, 0) << "no frame was held\n" << log();
    std::string firstMisfit;
    EXPECT_EQ(misfits(shot, expectedFrame(), fittedBox(1024, 768), firstMisfit), 0) << "first " << firstMisfit;
    deactivateAndCheck(second);
}

// The daemon's systemd helper, which it starts itself where there are
// session and system buses, unblanks the screen whenever an application asks
// the desktop's screensaver to hold off (as SDL2 does for games unless told
// otherwise). With this hack running, the screen stays blanked.
TEST_F(UnderTheDaemon, WithItsSystemdHelperTheScreenStaysBlanked)
{
    PrivateBus systemBus(nobody), sessionBus(nobody);
    // The helper needs logind's Inhibit on the system bus.
    fs::copy_file(FULLSCR_SOURCE_DIR "/tests/support/standin_logind.py", root.file("standin_logind.py"));
    ProcessOptions logindOptions;
    logindOptions.argv = {"/usr/bin/python3", root.file("standin_logind.py")};
    logindOptions.setEnv["DBUS_SYSTEM_BUS_ADDRESS"] = systemBus.address();
    logindOptions.stdoutPath = root.file("logind.out");
    logindOptions.stderrPath = root.file("logind.err");
    logindOptions.unprivilegedUid = nobody;
    ChildProcess logind(logindOptions);
    ASSERT_EQ(waitForFirstLine(root.file("logind.out"), logind), "ready") << readFile(root.file("logind.err"));

    start(1024, 768, true,
          {{"DBUS_SESSION_BUS_ADDRESS", sessionBus.address()}, {"DBUS_SYSTEM_BUS_ADDRESS", systemBus.address()}});
    ASSERT_TRUE(waitForLog("registered as \"org.freedesktop.ScreenSaver\"")) << "the helper did not start\n" << log();
    const pid_t hack = activate();
    ASSERT_NE(hack, 0);
    // By the held frame the program has set its mode and drawn for over a
    // second: any call to hold the screensaver off has long been made.
    ASSERT_TRUE(waitForHeldFrame()) << log();
    EXPECT_NE(commandOutput("-time").find("screen blanked since"), std::string::npos) << log();
    unlink(holdFile().c_str());
    EXPECT_EQ(log().find("inhibited by"), std::string::npos) << log();
    deactivateAndCheck(hack);
}

// The program run full screen by the user, on each library, holds neither
// the keyboard nor the pointer: the daemon's timeout can still blank the
// screen, and its lock can still lock it, while the scene plays.
TEST_F(UnderTheDaemon, CanBlankAndLockWhileTheProgramPlaysFullScreen)
{
    start(1024, 768, false);
    for (const char* library : {"", SDL12_COMPAT_DIR}) {
        SCOPED_TRACE(*library ? "sdl12-compat" : "the classic library");
        if (*library && !compatLibraryInstalled()) {
            if (runningInCi())
                ADD_FAILURE() << "sdl12-compat is not installed in " << library;
            continue;
        }
        ProcessOptions options = programOptions(root, FULLSCR_SOURCE_DIR);
        options.stdoutPath = root.file("program.out");
        options.stderrPath = root.file("program.err");
        options.setEnv["DISPLAY"] = server->display();
        options.unsetEnv = {"SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW", "SDL_WINDOWID"};
        if (*library) {
            options.setEnv["LD_LIBRARY_PATH"] = library;
            options.setEnv["ASAN_OPTIONS"] += ":detect_leaks=0";
        }
        ChildProcess program(options);
        ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", 60, 60.0)) << program.err();

        const auto screenIs = [&](const std::string& state) {
            for (int i = 0; i < 200; ++i) {
                if (commandOutput("-time").find("screen " + state + " since") != std::string::npos)
                    return true;
                sleepSeconds(0.05);
            }
            return false;
        };
        ASSERT_EQ(command("-activate"), 0);
        EXPECT_TRUE(screenIs("blanked")) << log();
        ASSERT_EQ(command("-deactivate"), 0);
        EXPECT_TRUE(screenIs("non-blanked")) << log();
        ASSERT_EQ(command("-lock"), 0);
        EXPECT_TRUE(screenIs("locked")) << log();
        EXPECT_EQ(log().find("AlreadyGrabbed"), std::string::npos) << log();
        EXPECT_EQ(log().find("aborted"), std::string::npos) << log();
        // The daemon's own lock is ended by restarting it for the next run.
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(10.0), 0) << program.err();
        EXPECT_EQ(program.err(), "");
        stop();
        start(1024, 768, false);
    }
}

// The settings tool shows a description's last paragraph as its credit
// line: every hack's description Debian ships ends in a "Written by …;
// YEAR." paragraph, and so does this one, after a single paragraph of its own.
TEST(DaemonSettings, DescriptionEndsInTheCreditLineAsDebiansHacksDo)
{
    // "Written by NAMES; YEAR.", and maybe more lines of the kind ("Ported by …").
    auto isCredit = [](const std::string& paragraph) {
        bool all = paragraph.rfind("Written by ", 0) == 0;
        for (const std::string& line : splitLines(paragraph)) {
            const size_t n = line.size();
            all = all && line.find(" by ") != std::string::npos && n > 8 && line.compare(n - 7, 2, "; ") == 0
                  && line[n - 1] == '.'
                  && std::all_of(line.end() - 5, line.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
        }
        return all;
    };
    auto paragraphs = [](const std::string& file) {
        const std::string text = readFile(file);
        const size_t open = text.find("<_description>"), close = text.find("</_description>");
        std::vector<std::string> found;
        std::string paragraph;
        for (const std::string& line : splitLines(text.substr(open + 14, close - open - 14))) {
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos) {
                if (!paragraph.empty())
                    found.push_back(paragraph);
                paragraph.clear();
            } else {
                const size_t last = line.find_last_not_of(" \t\r");
                paragraph += (paragraph.empty() ? "" : "\n") + line.substr(first, last + 1 - first);
            }
        }
        if (!paragraph.empty())
            found.push_back(paragraph);
        return found;
    };
    int debians = 0;
    for (const auto& entry : fs::directory_iterator("/usr/share/xscreensaver/config")) {
        if (entry.path().extension() != ".xml" || entry.path().filename() == "fullscr.xml")
            continue;
        const std::vector<std::string> found = paragraphs(entry.path().string());
        if (found.empty())
            continue;
        ++debians;
        EXPECT_TRUE(isCredit(found.back())) << entry.path() << ": " << found.back();
    }
    EXPECT_GT(debians, 0) << "no description of Debian's hacks to compare with";
    const std::vector<std::string> ours = paragraphs(FULLSCR_SOURCE_DIR "/config/fullscr.xml");
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_TRUE(isCredit(ours.back())) << ours.back();
}

} // namespace
