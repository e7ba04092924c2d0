// The installed command. Runs the program from its data folder, so it finds
// img/ wherever it is started from, and passes its exit status through.
//
// As a screensaver hack it follows the X screensaver daemons' conventions:
// the window to draw in comes from --window-id, or from XSCREENSAVER_WINDOW
// (which the daemon sets for its hacks), and --root draws in the root window,
// or in the daemon's window when there is one, as it is the virtual root
// there. That window itself goes to the program in SDL_WINDOWID; the program
// fits the scene to it and ends quietly when the daemon destroys it.
// --window, a window of its own as the hosts' hacks take it, goes to the
// program in FULLSCR_WINDOW, and its place in SDL_VIDEO_WINDOW_POS.
//
// The program makes its debug lines only with --debug (FULLSCR_DEBUG_LINES).
// Full screen and in a window of its own, the command becomes the program.
// In a host's window it stays, passes every quit signal on to the program
// and waits for it, and relays the program's lines but the debug lines
// (those too with --debug) to standard error, where the daemon's log gets
// them.

#include "launcher/options.h"
#include "launcher/runprogram.h"
#include "base/log.h"
#include "base/printable.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Where `name` is run from, as a shell finds it: itself when it holds a
// slash, else the first folder of PATH that has it as an executable file.
std::string pathOfCommand(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// The folder the command's own file is in, links resolved (the hack
// folder's entry is a link to the command): from /proc, or where /proc
// cannot tell, from how the command was run. Empty when neither tells.
std::string folderOfThisExecutable(const char* argv0)
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
    } else {
        const std::string found = argv0 ? pathOfCommand(argv0) : "";
        if (found.empty() || !realpath(found.c_str(), path))
            return "";
    }
    const std::string text = path;
    return text.substr(0, text.rfind('/'));
}

int quietly(Display*, XErrorEvent*)
{
    return 0;
}

enum class Found { window, noWindow, noDisplay, otherVisual };

const char* visualClassName(int visualClass)
{
    switch (visualClass) {
    case StaticGray:
        return "StaticGray";
    case GrayScale:
        return "GrayScale";
    case StaticColor:
        return "StaticColor";
    case PseudoColor:
        return "PseudoColor";
    case TrueColor:
        return "TrueColor";
    default:
        return "DirectColor";
    }
}

// Whether `asked` (a -visual other than default) names the visual of the
// window: its id, or its class.
bool namesVisual(const std::string& asked, const XWindowAttributes& attributes)
{
    return parseWindowId(asked.c_str()) == XVisualIDFromVisual(attributes.visual)
           || strcasecmp(asked.c_str(), visualClassName(attributes.visual->c_class)) == 0;
}

// Finds the window the program is to draw in, and whether it is of the
// visual asked for. The X connection is closed again before the program
// starts, so nothing of the command's stays on the display. `visual`
// describes the window's visual, for a line.
Found findWindow(const Options& options, unsigned long& window, std::string& visual)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return Found::noDisplay;
    window = options.target == Target::root ? DefaultRootWindow(display) : options.window;
    XErrorHandler previous = XSetErrorHandler(quietly);
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    Found result = found ? Found::window : Found::noWindow;
    if (found && !options.visual.empty() && !namesVisual(options.visual, attributes)) {
        char text[80];
        std::snprintf(text, sizeof text, "0x%lx (%s, %d bits)", XVisualIDFromVisual(attributes.visual),
                      visualClassName(attributes.visual->c_class), attributes.depth);
        visual = text;
        result = Found::otherVisual;
    }
    XCloseDisplay(display);
    return result;
}

int run(int argc, char** argv)
{
    const Options options = parseArguments(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    if (!options.error.empty()) {
        logLine(stderr, "fullscr: %s\n", options.error.c_str());
        return 1;
    }
    if (options.help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("fullscr " FULLSCR_VERSION "\n", stdout);
        return 0;
    }

    const std::string here = folderOfThisExecutable(argv[0]);
    if (here.empty()) {
        logLine(stderr, "fullscr: cannot tell where this command is installed (no /proc/self/exe, and %s is not "
                        "found as a command)\n", printable(argv[0] ? argv[0] : "").c_str());
        return 1;
    }
    const std::string program = here + "/" FULLSCR_BIN_TO_PROGRAM;
    const std::string dataFolder = here + "/" FULLSCR_BIN_TO_DATA;
    if (chdir(dataFolder.c_str()) != 0) {
        const int failure = errno;
        logLine(stderr, "fullscr: cannot enter %s: %s\n", printable(dataFolder, longestPathShown).c_str(),
                std::strerror(failure));
        return 1;
    }
    // Lines nobody is to read are not made at all.
    setenv("FULLSCR_DEBUG_LINES", options.debug ? "1" : "0", 1);
    if (options.target == Target::ownWindow) {
        // Asked for in so many words: no window of another's, whatever the
        // environment holds.
        unsetenv("SDL_WINDOWID");
        setenv("FULLSCR_WINDOW", (std::to_string(options.width) + "x" + std::to_string(options.height)).c_str(), 1);
        if (options.place)
            setenv("SDL_VIDEO_WINDOW_POS",
                   (std::to_string(options.place->first) + "," + std::to_string(options.place->second)).c_str(), 1);
    }
    if (options.target == Target::fullScreen || options.target == Target::ownWindow) {
        execProgram(program);
        return 1;
    }

    // The X server may be slow to answer, or not at all: a quit signal ends
    // the command meanwhile.
    watchQuitSignals();
    unsigned long window = 0;
    std::string visual;
    const Found found = findWindow(options, window, visual);
    unwatchQuitSignals();
    if (found == Found::noDisplay) {
        const char* name = std::getenv("DISPLAY");
        logLine(stderr, "fullscr: cannot open the X display %s\n", name ? printable(name).c_str() : "(DISPLAY is not set)");
        return 1;
    }
    if (found == Found::noWindow) {
        // A window that is already gone is how the daemon ends a hack that
        // has only just started; its quit signal follows at once.
        if (quitSignalArrives(1))
            return 0;
        logLine(stderr, "fullscr: there is no window 0x%lx on the display\n", window);
        return 1;
    }
    if (found == Found::otherVisual) {
        logLine(stderr, "fullscr: cannot use the visual %s: the window's is %s\n", printable(options.visual).c_str(),
                visual.c_str());
        return 1;
    }
    if (quitSignalArrives(0))
        return 0; // ended before the program could start
    unsetenv("FULLSCR_WINDOW");
    return runInWindow(program, window, options.debug);
}

} // namespace

int main(int argc, char** argv)
{
    blockQuitSignals();
    makeLogStreamsNonBlocking();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        logLine(stderr, "fullscr: out of memory\n");
        return 1;
    }
}
