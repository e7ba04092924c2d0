/*
 * Checks screenshots of the scene against the installed images, and sets up an installed copy of
 * the program to be run as an unprivileged user on a given display. The Installation constructor
 * fills a scratch folder, either through cmake or from the built package, and the path methods
 * then answer according to that kind. asUser turns a command line into process options, and
 * hackProcesses looks in /proc for what such a command left running. Construction needs root,
 * since it hands folders to another user.
 */
#include "saverhost.h"

#include "support/files.h"
#include "support/program.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

// The largest 4:3 box that fits, centred. Full width is tried first: 1920x1080 would need a height
// of 1440, so the height becomes 1080, the width 1440 and the left margin 240.
Box fittedBox(int width, int height)
{
    int boxWidth = width, boxHeight = width * 3 / 4;
    if (boxHeight > height) {
        boxHeight = height;
        boxWidth = height * 4 / 3;
    }
    return {(width - boxWidth) / 2, (height - boxHeight) / 2, boxWidth, boxHeight};
}

// Compares by index over the length both pictures share, so the caller has to compare their sizes
// separately.
int differingPixels(const Picture& a, const Picture& b)
{
    int count = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

// Returns an empty string when the scene fits, otherwise the problems joined as text. The box must
// lie within the shot, since its edges are read without a check.
std::string fitProblems(const Picture& shot, Box box, const std::string& imageFolder)
{
    // Packs a colour into one integer, so the set needs no ordering for Rgb.
    auto key = [](Rgb c) { return (unsigned(c.r) << 16) | (unsigned(c.g) << 8) | c.b; };
    std::set<unsigned> palette{key(black)};
    for (const char* image : {"BUBDRIV.EBF", "clouder.bmp", "SEEGRASS.BMP"})
        for (Rgb colour : readBmp(imageFolder + "/" + image).pixels)
            palette.insert(key(to565(colour)));

    int outside = 0, foreign = 0;
    std::string first;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            // Palette and shot are both reduced to 565, so a colour that lost its low bits on a
            // 16-bit surface still matches its image.
            const Rgb shown = to565(shot.at(x, y));
            const bool inside = x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height;
            // The counter goes up only once the tests before it hold; the text keeps just the
            // first bad pixel of either sort.
            if (!inside && shown != black && outside++ == 0 && first.empty())
                first = "not black around the scene at " + std::to_string(x) + "," + std::to_string(y);
            if (inside && !palette.count(key(shown)) && foreign++ == 0 && first.empty())
                first = "a colour of no image at " + std::to_string(x) + "," + std::to_string(y);
        }
    // The scene's layers cover it: each edge of the box shows the scene.
    int blankEdge = 0;
    for (int x = box.left; x < box.left + box.width; ++x)
        blankEdge += (to565(shot.at(x, box.top)) == black) + (to565(shot.at(x, box.top + box.height - 1)) == black);
    for (int y = box.top; y < box.top + box.height; ++y)
        blankEdge += (to565(shot.at(box.left, y)) == black) + (to565(shot.at(box.left + box.width - 1, y)) == black);
    std::string problems;
    if (outside || foreign)
        problems += std::to_string(outside) + " pixels not black around the box, " + std::to_string(foreign)
                    + " of no image's colour inside (first: " + first + "); ";
    // The two loops read 2 * (width + height) pixels, corners twice, so the limit is a tenth of
    // them: 280 of 2800 for an 800x600 box. Images may hold some black of their own.
    if (blankEdge > (box.width + box.height) / 5)
        problems += std::to_string(blankEdge) + " black pixels on the box's edges: the scene does not fill it; ";
    return problems;
}

Installation::Installation(Kind kind) : installKind(kind), kindName(kind == cmakeInstall ? "cmake --install" : "package")
{
    if (kind == cmakeInstall) {
        ProcessOptions install;
        // One component, as the install tests do, so the user's install manifest stays as it is.
        install.argv = {CMAKE_PROGRAM, "--install", FULLSCR_BUILD_DIR, "--prefix", "/opt/fullscr", "--component",
                        "Unspecified"};
        // DESTDIR is put in front of the prefix: the files land in the scratch folder's
        // opt/fullscr while the configured prefix stays /opt/fullscr.
        install.setEnv["DESTDIR"] = scratch.path();
        install.stderrPath = scratch.file("install.err");
        if (runCommand(install, 60.0) != 0)
            throw std::runtime_error("cmake --install failed: " + readFile(scratch.file("install.err")));
    } else {
        ProcessOptions unpack;
        // The shell is there to expand the wildcard; exactly one package should match, as dpkg-deb
        // takes one archive and then the target folder.
        unpack.argv = {"/bin/sh", "-c", std::string("dpkg-deb --extract ") + FULLSCR_PACKAGE_BUILD_DIR
                                            + "/fullscr_*.deb " + scratch.file("package")};
        unpack.stderrPath = scratch.file("unpack.err");
        if (runCommand(unpack, 60.0) != 0)
            throw std::runtime_error("dpkg-deb failed: " + readFile(scratch.file("unpack.err")));
    }
    // The other user must be able to enter the scratch folder to reach its home and the installed
    // files.
    fs::permissions(scratch.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (const std::string& folder : {home(), run()}) {
        fs::create_directory(folder);
        if (chown(folder.c_str(), nobody, nobody) != 0)
            throw std::runtime_error("cannot give " + folder + " to the unprivileged user");
    }
}

std::string Installation::prefix() const { return installKind == cmakeInstall ? "/opt/fullscr" : "/usr"; }

std::string Installation::launcher() const
{
    return installKind == cmakeInstall ? scratch.file("opt/fullscr/bin/fullscr") : "/usr/bin/fullscr";
}

std::string Installation::program() const
{
    return installKind == cmakeInstall ? scratch.file("opt/fullscr/libexec/fullscr/fullscr")
                                       : "/usr/libexec/fullscr/fullscr";
}

// Read by the test process itself, outside the mount namespace, so for the package this is the
// unpacked folder and not /usr as in launcher().
std::string Installation::imageFolder() const
{
    return scratch.file(installKind == cmakeInstall ? "opt/fullscr/share/fullscr/img" : "package/usr/share/fullscr/img");
}

ProcessOptions Installation::asUser(const std::vector<std::string>& argv, const std::string& display) const
{
    ProcessOptions options = programOptions(scratch, scratch.path());
    options.setEnv["HOME"] = home();
    options.setEnv["DISPLAY"] = display;
    // Appended, to keep the options already set; without it AddressSanitizer may refuse to start
    // when its runtime is not the first library loaded.
    options.setEnv["ASAN_OPTIONS"] += ":verify_asan_link_order=0";
    options.unsetEnv = {"SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW", "SDL_WINDOWID", "LD_PRELOAD"};
    useReachableLeakSuppressions(options, scratch);
    if (installKind == cmakeInstall) {
        options.argv = argv;
        options.unprivilegedUid = nobody;
        return options;
    }
    // A private mount namespace, the package's /usr over the machine's,
    // then the user (the mount needs root; unshare and sh exec, so the
    // process group stays the child's).
    options.argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                    "mount -t overlay overlay -o \"lowerdir=$0/usr:/usr\" /usr || exit 125\n"
                    "exec /usr/bin/setpriv --reuid=" + std::to_string(nobody) + " --regid=" + std::to_string(nobody)
                        + " --clear-groups \"$@\"",
                    scratch.file("package")};
    // After sh -c and its script, the first argument becomes $0, here the package folder, and the
    // rest become "$@", so argv reaches the program without any quoting.
    options.argv.insert(options.argv.end(), argv.begin(), argv.end());
    return options;
}

// A negative uid accepts processes of any user.
std::vector<pid_t> liveProcessesOf(const std::vector<fs::path>& executables, int uid)
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        // The link can't be read for kernel threads or for a process that has just ended; those
        // are skipped rather than reported.
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (error || std::find(executables.begin(), executables.end(), exe) == executables.end())
            continue;
        struct stat info;
        if (uid >= 0 && (stat(entry.path().c_str(), &info) != 0 || info.st_uid != uid_t(uid)))
            continue;
        const std::string stat = readFile((entry.path() / "stat").string());
        // The state follows the command name, which stands in parentheses and may itself hold ")
        // ", so the last one counts: in "42 (a) b) S 1" it is the one before S. Zombies, state Z,
        // are left out.
        const size_t state = stat.rfind(") ");
        if (state != std::string::npos && stat.compare(state + 2, 1, "Z") != 0)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

std::vector<pid_t> Installation::hackProcesses() const
{
    // The package's paths are the machine's too: only the user's processes count.
    return liveProcessesOf({launcher(), program()}, nobody);
}
