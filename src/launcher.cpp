// The installed command. Runs the program from its data folder, so it finds
// img/ wherever it is started from, and passes its exit status through.
//
// Under the X screensaver daemon (XSCREENSAVER_WINDOW holds the id of the
// window it made for its hack) the scene is drawn inside that window,
// centred on black: an 800 x 600 child window of our own goes in the middle
// and its id goes to SDL_WINDOWID, where SDL draws from the top-left corner.
// The daemon ends a hack with SIGTERM; the launcher passes that on, waits
// for the program and removes its window. In that mode the program's
// per-frame debug lines are dropped, so they do not fill the session log;
// its error lines still go to standard error.

#include <X11/Xlib.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t programPid = 0;

void passOn(int signalNumber)
{
    if (programPid > 0)
        kill(programPid, signalNumber);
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

int badWindow(Display*, XErrorEvent* error)
{
    char text[256];
    XGetErrorText(error->display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "fullscr: X error on the screensaver window: %s\n", text);
    std::fflush(stderr);
    _exit(1);
}

// Makes an 800 x 600 window centred in the saver's window; returns 0 on failure.
Window centredWindow(Display* display, Window saver)
{
    XSetErrorHandler(badWindow);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, saver, &attributes))
        return 0;
    const unsigned long black = BlackPixel(display, XScreenNumberOfScreen(attributes.screen));
    XSetWindowBackground(display, saver, black);
    XClearWindow(display, saver);
    Window window = XCreateSimpleWindow(display, saver, (attributes.width - 800) / 2, (attributes.height - 600) / 2,
                                        800, 600, 0, black, black);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

int exitStatusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int main(int, char**)
{
    const std::string here = folderOfThisExecutable();
    const std::string program = here + "/" FULLSCR_BIN_TO_PROGRAM;
    const std::string dataFolder = here + "/" FULLSCR_BIN_TO_DATA;
    if (chdir(dataFolder.c_str()) != 0) {
        std::fprintf(stderr, "fullscr: cannot enter %s: %s\n", dataFolder.c_str(), std::strerror(errno));
        return 1;
    }
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};

    const char* saverWindow = std::getenv("XSCREENSAVER_WINDOW");
    if (!saverWindow || !*saverWindow) {
        execv(program.c_str(), arguments);
        std::fprintf(stderr, "fullscr: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        return 1;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "fullscr: cannot open the X display\n");
        return 1;
    }
    char* end = nullptr;
    const Window saver = Window(std::strtoul(saverWindow, &end, 0));
    const Window window = (end && *end == '\0' && saver) ? centredWindow(display, saver) : 0;
    if (!window) {
        std::fprintf(stderr, "fullscr: XSCREENSAVER_WINDOW is not a window: %s\n", saverWindow);
        return 1;
    }
    setenv("SDL_WINDOWID", std::to_string(window).c_str(), 1);

    // A signal that comes before the program's pid is known waits, blocked,
    // and is passed on as soon as it is.
    sigset_t endings, previous;
    sigemptyset(&endings);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&endings, signalNumber);
    sigprocmask(SIG_BLOCK, &endings, &previous);
    struct sigaction forward {};
    forward.sa_handler = passOn;
    sigemptyset(&forward.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &forward, nullptr);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("fullscr: fork");
        return 1;
    }
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        execv(program.c_str(), arguments);
        std::fprintf(stderr, "fullscr: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(1);
    }
    programPid = child;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return exitStatusOf(status);
}
