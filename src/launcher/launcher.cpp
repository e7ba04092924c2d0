// The installed command. Runs the program from its data folder, so it finds
// img/ wherever it is started from, and passes its exit status through.
//
// As a screensaver hack it follows the X screensaver daemon's conventions:
// the window to draw in comes from --window-id, or from XSCREENSAVER_WINDOW
// (which the daemon sets for its hacks), and --root draws in the root window,
// or in the daemon's window when there is one, as it is the virtual root
// there. That window itself goes to the program in SDL_WINDOWID; the program
// fits the scene to it and ends quietly when the daemon destroys it.
//
// The daemon ends a hack with SIGTERM; the launcher passes that on and waits
// for the program. Meanwhile it reads the program's standard output as it
// comes and passes every line but the per-frame debug lines on to standard
// error, where the daemon's log gets them.

#include <X11/Xlib.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char usage[] =
    "Usage: fullscr [--window-id ID | --root]\n"
    "Plays a seaside animation full screen until a key or mouse input.\n"
    "  --window-id ID  draw in the X window ID (hex with 0x, or decimal), as a screensaver hack\n"
    "  --root          draw in the root window, or in XSCREENSAVER_WINDOW when that is set\n"
    "  --help          show this and end\n"
    "The forms -window-id and -root work too. With XSCREENSAVER_WINDOW alone it draws in\n"
    "that window.\n";

// The signals that end the program; the daemon sends SIGTERM.
const int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal handlers' state, file-local as handlers need it.
volatile sig_atomic_t programPid = 0;
volatile sig_atomic_t passedOn = 0;
volatile sig_atomic_t programEnded = 0;

void passOn(int signalNumber)
{
    if (programPid > 0) {
        kill(programPid, signalNumber);
        passedOn = signalNumber;
    }
}

void noteProgramEnded(int)
{
    programEnded = 1;
}

std::string folderOfThisExecutable()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string text = path;
    return text.substr(0, text.rfind('/'));
}

// An X window id as the daemon writes one: hex with 0x, or decimal. Returns 0
// for anything else.
unsigned long parseWindowId(const char* text)
{
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    if (*digits == '\0')
        return 0;
    for (const char* p = digits; *p; ++p)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(*p)) : std::isdigit(static_cast<unsigned char>(*p))))
            return 0;
    errno = 0;
    const unsigned long long id = std::strtoull(digits, nullptr, hex ? 16 : 10);
    return errno == 0 && id <= 0xFFFFFFFFull ? static_cast<unsigned long>(id) : 0;
}

enum class Target { fullScreen, window, root };

struct Options {
    Target target = Target::fullScreen;
    unsigned long window = 0;
    bool help = false;
    std::string error; // one line, when the arguments make no sense
};

Options parseArguments(int argc, char** argv)
{
    Options options;
    bool root = false, windowGiven = false;
    for (int i = 1; i < argc && options.error.empty(); ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-help") {
            options.help = true;
        } else if (argument == "--root" || argument == "-root") {
            root = true;
        } else if (argument == "--window-id" || argument == "-window-id") {
            if (i + 1 == argc)
                options.error = argument + " needs a window id";
            else if (!(options.window = parseWindowId(argv[++i])))
                options.error = "not a window id: " + std::string(argv[i]);
            windowGiven = true;
        } else {
            options.error = "unknown argument: " + argument + " (try --help)";
        }
    }
    if (!options.error.empty() || options.help)
        return options;

    // An explicit window wins; under the daemon its window is the root.
    const char* saverWindow = std::getenv("XSCREENSAVER_WINDOW");
    if (!windowGiven && saverWindow && *saverWindow) {
        if (!(options.window = parseWindowId(saverWindow)))
            options.error = "XSCREENSAVER_WINDOW is not a window id: " + std::string(saverWindow);
        windowGiven = true;
    }
    options.target = windowGiven ? Target::window : root ? Target::root : Target::fullScreen;
    return options;
}

int quietly(Display*, XErrorEvent*)
{
    return 0;
}

// Finds the window the program is to draw in; 0 when it does not exist. The
// X connection is closed again before the program starts, so nothing of the
// launcher's stays on the display.
unsigned long findWindow(Display* display, const Options& options)
{
    if (options.target == Target::root)
        return DefaultRootWindow(display);
    XErrorHandler previous = XSetErrorHandler(quietly);
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display, options.window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found ? options.window : 0;
}

// True when one of the ending signals (blocked) comes within `seconds`.
bool endingArrives(const sigset_t& endings, int seconds)
{
    const timespec timeout{seconds, 0};
    for (;;) {
        if (sigtimedwait(&endings, nullptr, &timeout) > 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

// Passes on each whole line of `pending` but the debug lines, and keeps the
// unfinished rest. A line that never ends is passed on in pieces.
void forwardLines(std::string& pending, bool finished)
{
    const size_t longestLine = 64 * 1024;
    size_t start = 0;
    for (;;) {
        size_t end = pending.find('\n', start);
        if (end == std::string::npos) {
            if (!finished && pending.size() - start < longestLine)
                break;
            end = pending.size();
            if (end == start)
                break;
        }
        const size_t next = end < pending.size() ? end + 1 : end;
        if (pending.compare(start, 8, "[DEBUG] ") != 0)
            writeAll(STDERR_FILENO, pending.data() + start, next - start);
        start = next;
    }
    pending.erase(0, start);
}

// Reads the program's standard output until it ends, or until the program
// has ended (a child of its own may still hold the pipe), whichever comes
// first. SIGCHLD is blocked except while waiting here.
void relayOutput(int output, const sigset_t& waitMask)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        if (programEnded) {
            // Whatever it wrote last is still in the pipe.
            fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
            ssize_t got;
            while ((got = read(output, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
                if (got > 0)
                    pending.append(buffer, size_t(got));
            break;
        }
        pollfd readable{output, POLLIN, 0};
        if (ppoll(&readable, 1, nullptr, &waitMask) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        forwardLines(pending, false);
    }
    forwardLines(pending, true);
}

int exitStatusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Ended by the very signal it was asked to end with: a normal end.
    if (WIFSIGNALED(status) && WTERMSIG(status) == passedOn)
        return 0;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

// Runs the program on `window` and relays its output; returns its status.
int runInWindow(const std::string& program, unsigned long window, const sigset_t& previousMask)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        std::perror("fullscr: pipe");
        return 1;
    }
    setenv("SDL_WINDOWID", std::to_string(window).c_str(), 1);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("fullscr: fork");
        return 1;
    }
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &previousMask, nullptr);
        dup2(output[1], STDOUT_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "fullscr: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(1);
    }
    close(output[1]);
    programPid = child;

    // From here on an ending signal goes straight on to the program; SIGCHLD
    // waits for the relay.
    sigset_t running, waiting;
    sigemptyset(&running);
    for (int signalNumber : endingSignals)
        sigaddset(&running, signalNumber);
    sigprocmask(SIG_UNBLOCK, &running, nullptr);
    sigprocmask(SIG_BLOCK, nullptr, &waiting);
    sigdelset(&waiting, SIGCHLD);
    relayOutput(output[0], waiting);
    close(output[0]);

    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) {
        std::fprintf(stderr, "fullscr: lost track of the program: %s\n", std::strerror(errno));
        return 1;
    }
    return exitStatusOf(status);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseArguments(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "fullscr: %s\n", options.error.c_str());
        return 1;
    }
    if (options.help) {
        std::fputs(usage, stdout);
        return 0;
    }

    const std::string here = folderOfThisExecutable();
    const std::string program = here + "/" FULLSCR_BIN_TO_PROGRAM;
    const std::string dataFolder = here + "/" FULLSCR_BIN_TO_DATA;
    if (chdir(dataFolder.c_str()) != 0) {
        std::fprintf(stderr, "fullscr: cannot enter %s: %s\n", dataFolder.c_str(), std::strerror(errno));
        return 1;
    }
    if (options.target == Target::fullScreen) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "fullscr: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        return 1;
    }

    // The daemon may end the hack at any moment from now on: an ending
    // signal waits, blocked, until the program can take it. SIGCHLD gets a
    // handler, which also undoes an inherited "ignore" that would leave
    // nothing to wait for.
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    for (int signalNumber : endingSignals)
        sigaddset(&blocked, signalNumber);
    sigset_t endings = blocked;
    sigaddset(&blocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &blocked, &previousMask);
    struct sigaction forward {};
    forward.sa_handler = passOn;
    sigemptyset(&forward.sa_mask);
    for (int signalNumber : endingSignals)
        sigaction(signalNumber, &forward, nullptr);
    struct sigaction childEnded {};
    childEnded.sa_handler = noteProgramEnded;
    childEnded.sa_flags = SA_NOCLDSTOP;
    sigemptyset(&childEnded.sa_mask);
    sigaction(SIGCHLD, &childEnded, nullptr);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "fullscr: cannot open the X display %s\n", name ? name : "(DISPLAY is not set)");
        return 1;
    }
    const unsigned long window = findWindow(display, options);
    XCloseDisplay(display);
    if (!window) {
        // A window that is already gone is how the daemon ends a hack that
        // has only just started; its SIGTERM follows at once.
        if (endingArrives(endings, 1))
            return 0;
        std::fprintf(stderr, "fullscr: there is no window 0x%lx on the display\n", options.window);
        return 1;
    }
    sigset_t pending;
    sigpending(&pending);
    for (int signalNumber : endingSignals)
        if (sigismember(&pending, signalNumber))
            return 0; // ended before the program could start
    return runInWindow(program, window, previousMask);
}
