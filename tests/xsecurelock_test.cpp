// The installed command as xsecurelock's saver, set up as a user would: the
// locker on a private Xvfb as an unprivileged user, with the command as
// XSECURELOCK_SAVER (from an install, and from the package over /usr, see
// saverhost.h), or the package's hack run by its xscreensaver mode. The
// password dialog is an auth module of the test's own that answers as the
// test tells it: a closed dialog, or an unlock.

#include "saverhost.h"

#include "support/files.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct LockCase {
    const char* name;
    Installation::Kind kind;
    bool xscreensaverMode; // XSECURELOCK_SAVER=saver_xscreensaver, else the command itself
};

void PrintTo(const LockCase& lockCase, std::ostream* out) { *out << lockCase.name; }

const LockCase lockCases[] = {
    {"InstalledCommand", Installation::cmakeInstall, false},
    {"PackagedCommand", Installation::debianPackage, false},
    {"PackagedHackInXscreensaverMode", Installation::debianPackage, true},
};

class UnderXsecurelock : public ::testing::TestWithParam<LockCase> {
protected:
    UnderXsecurelock() : install(GetParam().kind), server(24, 1280, 720) {}

    void start()
    {
        // The auth module: waits for the test's answer, then ends with it
        // (0 unlocks; anything else is a dialog closed unanswered).
        const std::string auth = install.root().file("auth_answer"); // the locker takes only auth_ names
        writeFile(auth, "#!/bin/sh\n"
                        "answer=" + install.run() + "/answer\n"
                        "touch " + install.run() + "/asked\n"
                        "while [ ! -e \"$answer\" ]; do sleep 0.05; done\n"
                        "status=$(cat \"$answer\"); rm -f \"$answer\" " + install.run() + "/asked\n"
                        "exit \"$status\"\n");
        fs::permissions(auth, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec
                                  | fs::perms::group_read | fs::perms::group_exec);

        ProcessOptions options = install.asUser({"/usr/bin/xsecurelock"}, server.display());
        options.setEnv["XSECURELOCK_AUTH"] = auth;
        options.setEnv["XSECURELOCK_SAVER_RESET_ON_AUTH_CLOSE"] = "1";
        if (GetParam().xscreensaverMode) {
            options.setEnv["XSECURELOCK_SAVER"] = "saver_xscreensaver";
            options.setEnv["XSECURELOCK_XSCREENSAVER_PATH"] = install.prefix() + "/libexec/xscreensaver";
            const std::string settings = install.home() + "/.xscreensaver";
            writeFile(settings, "mode:\t\tone\nselected:\t0\nprograms:\tfullscr --root \\n\\\n\n");
            ASSERT_EQ(chown(settings.c_str(), nobody, nobody), 0);
        } else {
            options.setEnv["XSECURELOCK_SAVER"] = install.launcher();
        }
        options.stdoutPath = install.root().file("locker.out");
        options.stderrPath = install.root().file("locker.log");
        locker = std::make_unique<ChildProcess>(options);
    }

    std::string log() const
    {
        return readFile(install.root().file("locker.out")) + readFile(install.root().file("locker.log"));
    }

    bool hackRunning()
    {
        for (int i = 0; i < 600 && install.hackProcesses().size() < 2; ++i)
            sleepSeconds(0.05);
        return install.hackProcesses().size() >= 2;
    }

    // A key, then waits for the dialog (the auth module) to be up.
    bool openDialog()
    {
        for (int i = 0; i < 100 && access((install.run() + "/asked").c_str(), F_OK) != 0; ++i) {
            if (i % 20 == 0)
                server.xdotool({"key", "space"});
            sleepSeconds(0.05);
        }
        return access((install.run() + "/asked").c_str(), F_OK) == 0;
    }

    void answer(int status) { writeFile(install.run() + "/answer", std::to_string(status) + "\n"); }

    // Polls shots until one shows the scene fitted to the screen, then
    // until a later one shows it moved on; says what failed.
    std::string fittedAndAnimating()
    {
        const Box box = fittedBox(1280, 720);
        std::string problems = "no shot";
        Picture first;
        for (int i = 0; i < 200 && !problems.empty(); ++i) {
            sleepSeconds(0.1);
            first = screenshotOf(server.display());
            problems = fitProblems(first, box, install.imageFolder());
        }
        if (!problems.empty())
            return "never fitted: " + problems;
        for (int i = 0; i < 200; ++i) {
            sleepSeconds(0.1);
            const Picture later = screenshotOf(server.display());
            if (differingPixels(first, later) > 960 * 720 / 20)
                return fitProblems(later, box, install.imageFolder());
        }
        return "the scene stands still";
    }

    void expectCleanLog()
    {
        const std::string text = log();
        for (const char* sign : {"X error", "X Error", "fullscr:", "[ERROR]", "Sanitizer", "runtime error", "saver child"})
            EXPECT_EQ(text.find(sign), std::string::npos) << "the locker's log has \"" << sign << "\":\n" << text;
    }

    Installation install;
    XServer server;
    std::unique_ptr<ChildProcess> locker;
};

TEST_P(UnderXsecurelock, ShowsTheSceneFittedComesBackAfterTheDialogAndUnlocksCleanly)
{
    start();
    ASSERT_TRUE(hackRunning()) << log();
    EXPECT_EQ(fittedAndAnimating(), "") << log();

    // The dialog closes unanswered: the locker logs it and resets its saver
    // (SIGUSR1), which may end and be started again or reset in place; the
    // scene is back either way, and the locker has nothing to say of it.
    const std::vector<pid_t> before = install.hackProcesses();
    ASSERT_TRUE(openDialog()) << log();
    answer(1);
    for (int i = 0; i < 400 && log().find("auth child failed with status 1") == std::string::npos; ++i)
        sleepSeconds(0.05);
    ASSERT_NE(log().find("auth child failed with status 1"), std::string::npos) << log();
    auto oldOnesLeft = [&] {
        for (pid_t pid : install.hackProcesses())
            if (std::find(before.begin(), before.end(), pid) != before.end())
                return true;
        return false;
    };
    for (int i = 0; i < 100 && oldOnesLeft(); ++i)
        sleepSeconds(0.05);
    ASSERT_TRUE(hackRunning()) << "no scene after the dialog closed:\n" << log();
    EXPECT_EQ(fittedAndAnimating(), "") << log();
    expectCleanLog();

    // Unlocked: the locker ends with status 0 and the saver with it.
    ASSERT_TRUE(openDialog()) << log();
    answer(0);
    EXPECT_EQ(locker->wait(20.0), 0) << log();
    for (int i = 0; i < 200 && !install.hackProcesses().empty(); ++i)
        sleepSeconds(0.05);
    EXPECT_TRUE(install.hackProcesses().empty()) << "the saver outlived the lock";
    EXPECT_FALSE(processGroupExists(locker->pid()));
    expectCleanLog();
}

INSTANTIATE_TEST_SUITE_P(Savers, UnderXsecurelock, ::testing::ValuesIn(lockCases),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; });

} // namespace
