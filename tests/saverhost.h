#pragma once

// What the tests under the real screensaver hosts (xscreensaver,
// mate-screensaver, xsecurelock) share: the installed command they run
// (from `cmake --install`, or the Debian package as if installed), the
// screenshots they take of the host's windows, the fit they expect, and the
// hack's processes they watch.

#include "support/pictures.h"
#include "support/process.h"
#include "support/xserver.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The user the hosts run as: they refuse to run hacks as root.
constexpr int nobody = 65534;

// The largest 4:3 box that fits the screen or window, centred.
struct Box {
    int left, top, width, height;
};
Box fittedBox(int width, int height);

int differingPixels(const Picture& a, const Picture& b);

// Says what is wrong with a shot of the scene fitted into `box` of the
// shot, or nothing: black around the box; inside, the box filled to its
// edges with colours of the scene's images (at 5-6-5 precision), as a
// nearest-neighbour scaling of the scene shows them.
std::string fitProblems(const Picture& shot, Box box, const std::string& imageFolder);

// The live processes (zombies left out) whose executable is one of these,
// of the user `uid` only when it is 0 or more.
std::vector<pid_t> liveProcessesOf(const std::vector<std::filesystem::path>& executables, int uid = -1);

// The command installed as a user gets it, for the hosts to run.
class Installation {
public:
    enum Kind { cmakeInstall, debianPackage };
    // cmakeInstall: `cmake --install` of the build under the prefix
    // /opt/fullscr into a scratch DESTDIR. debianPackage: the package
    // unpacked; the hosts then run in a mount namespace of their own where
    // it lies over /usr, as if installed, and the machine is left as it is.
    explicit Installation(Kind kind);
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    Kind kind() const { return installKind; }
    const std::string& name() const { return kindName; }
    // The scratch folder, which the unprivileged user reaches (it holds a
    // home and a run folder of its own, both the user's).
    const ScratchDir& root() const { return scratch; }
    std::string home() const { return scratch.file("home"); }
    std::string run() const { return scratch.file("run"); }
    // Paths as the host sees them.
    std::string launcher() const;
    std::string program() const;
    std::string prefix() const;
    // Where the images are, as the test sees them.
    std::string imageFolder() const;

    // Options that run `argv` as the unprivileged user (and, for the
    // package, in the namespace), with the display set.
    ProcessOptions asUser(const std::vector<std::string>& argv, const std::string& display) const;

    // The live processes (no zombies) of the command and the program.
    std::vector<pid_t> hackProcesses() const;

private:
    Kind installKind;
    std::string kindName;
    ScratchDir scratch;
};
