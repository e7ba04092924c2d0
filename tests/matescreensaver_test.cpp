// The Debian package under the MATE desktop's screensaver (mate-screensaver),
// set up as a user would have it: the package over /usr (see saverhost.h),
// the saver on a private session bus and a private Xvfb, in single mode with
// this package's theme, run as an unprivileged user. mate-screensaver runs
// only hacks it finds in the hack folder, through their theme files.

#include "saverhost.h"

#include "support/files.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class UnderMateScreensaver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Its settings: the schemas as installed, with this theme chosen, no
        // lock and no idle activation, read from a memory backend.
        const std::string schemas = install.root().file("schemas");
        fs::create_directory(schemas);
        for (const auto& entry : fs::directory_iterator("/usr/share/glib-2.0/schemas"))
            if (entry.path().extension() == ".xml")
                fs::copy_file(entry.path(), schemas + "/" + entry.path().filename().string());
        writeFile(schemas + "/99_fullscr.gschema.override",
                  "[org.mate.screensaver]\nmode='single'\nthemes=['screensavers-fullscr']\n"
                  "idle-activation-enabled=false\nlock-enabled=false\n");
        ProcessOptions compile;
        compile.argv = {"/usr/bin/glib-compile-schemas", schemas};
        ASSERT_EQ(runCommand(compile, 60.0), 0);
    }

    ProcessOptions asUser(const std::vector<std::string>& argv) const
    {
        ProcessOptions options = install.asUser(argv, server.display());
        options.setEnv["GSETTINGS_SCHEMA_DIR"] = install.root().file("schemas");
        options.setEnv["GSETTINGS_BACKEND"] = "memory";
        if (!bus.empty())
            options.setEnv["DBUS_SESSION_BUS_ADDRESS"] = bus;
        return options;
    }

    // The saver on a session bus of its own, whose address it notes.
    void start()
    {
        ProcessOptions options = asUser({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
                                         "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0\"; "
                                         "exec mate-screensaver --no-daemon --debug",
                                         install.run() + "/bus"});
        options.stdoutPath = install.root().file("saver.log");
        options.stderrPath = install.root().file("saver.err");
        saver = std::make_unique<ChildProcess>(options);
        for (int i = 0; i < 300 && readFile(install.run() + "/bus").find('\n') == std::string::npos; ++i)
            sleepSeconds(0.05);
        bus = splitLines(readFile(install.run() + "/bus")).at(0);
        // Up once it answers on the bus.
        for (int i = 0; i < 200 && command("--query") != 0; ++i)
            sleepSeconds(0.1);
        ASSERT_EQ(command("--query"), 0) << log();
    }

    int command(const std::string& what)
    {
        ProcessOptions options = asUser({"/usr/bin/mate-screensaver-command", what});
        options.stdoutPath = install.root().file("command.out");
        return runCommand(options, 30.0);
    }

    std::string log() const
    {
        return readFile(install.root().file("saver.log")) + readFile(install.root().file("saver.err"));
    }

    // Waits until none of the hack's processes is left.
    bool hackGone(double seconds)
    {
        for (int i = 0; i < int(seconds * 20) && !install.hackProcesses().empty(); ++i)
            sleepSeconds(0.05);
        return install.hackProcesses().empty();
    }

    bool hackRunning()
    {
        for (int i = 0; i < 600 && install.hackProcesses().size() < 2; ++i)
            sleepSeconds(0.05);
        return install.hackProcesses().size() >= 2;
    }

    // Polls shots of `window` (0: the screen) until one shows the scene
    // fitted, then until a later one shows it moved on; says what failed.
    std::string fittedAndAnimating(unsigned long window = 0)
    {
        std::string problems = "no shot";
        Picture first;
        for (int i = 0; i < 200 && !problems.empty(); ++i) {
            sleepSeconds(0.1);
            first = screenshotOf(server.display(), window);
            problems = fitProblems(first, fittedBox(first.width, first.height), install.imageFolder());
        }
        if (!problems.empty())
            return "never fitted: " + problems;
        for (int i = 0; i < 200; ++i) {
            sleepSeconds(0.1);
            const Picture later = screenshotOf(server.display(), window);
            if (differingPixels(first, later) > first.width * first.height / 20)
                return fitProblems(later, fittedBox(later.width, later.height), install.imageFolder());
        }
        return "the scene stands still";
    }

    void expectCleanLog()
    {
        const std::string text = log();
        for (const char* sign : {"X Error", "X error", "fullscr:", "[ERROR]", "Sanitizer", "runtime error", "NULL"})
            EXPECT_EQ(text.find(sign), std::string::npos) << "the saver's log has \"" << sign << "\":\n" << text;
    }

    Installation install{Installation::debianPackage};
    XServer server{24, 1280, 720};
    std::string bus;
    std::unique_ptr<ChildProcess> saver;
};

TEST_F(UnderMateScreensaver, RunsTheThemesHackFittedAndEndsItOnDeactivate)
{
    start();
    ASSERT_EQ(command("--activate"), 0) << log();
    ASSERT_TRUE(hackRunning()) << log();
    // The theme was found and its command taken from the hack folder.
    EXPECT_NE(log().find("Setting command for job: '/usr/libexec/xscreensaver/fullscr --root'"), std::string::npos)
        << log();
    EXPECT_EQ(fittedAndAnimating(), "");

    ASSERT_EQ(command("--deactivate"), 0) << log();
    EXPECT_TRUE(hackGone(10.0)) << "the hack still runs after --deactivate";
    expectCleanLog();
}

TEST_F(UnderMateScreensaver, PreferencesListTheThemeAndPreviewItFittedUntilTheDialogEnds)
{
    start();
    ProcessOptions options = asUser({"/usr/bin/mate-screensaver-preferences"});
    options.stdoutPath = install.root().file("preferences.out");
    options.stderrPath = install.root().file("preferences.err");
    auto preferences = std::make_unique<ChildProcess>(options);
    // The dialog previews the chosen theme: only a listed one runs.
    ASSERT_TRUE(hackRunning()) << readFile(options.stderrPath);
    const pid_t hack = install.hackProcesses().front();
    std::string window;
    std::string environment = readFile("/proc/" + std::to_string(hack) + "/environ");
    for (size_t at = 0; at < environment.size(); at = environment.find('\0', at) + 1) {
        if (environment.compare(at, 20, "XSCREENSAVER_WINDOW=") == 0)
            window = environment.substr(at + 20, environment.find('\0', at) - at - 20);
        if (environment.find('\0', at) == std::string::npos)
            break;
    }
    ASSERT_FALSE(window.empty()) << "the preview hack has no XSCREENSAVER_WINDOW";
    EXPECT_EQ(fittedAndAnimating(std::stoul(window, nullptr, 0)), "");

    preferences->signal(SIGTERM);
    preferences->wait(10.0);
    EXPECT_TRUE(hackGone(10.0)) << "the preview still runs after the dialog ended";
    const std::string errors = readFile(options.stderrPath);
    for (const char* sign : {"X error", "fullscr:", "[ERROR]", "Sanitizer"})
        EXPECT_EQ(errors.find(sign), std::string::npos) << errors;
    ASSERT_EQ(command("--exit"), 0);
}

} // namespace
