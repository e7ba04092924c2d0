#include "shell/startup.h"

#include "base/log.h"
#include "base/printable.h"
#include "base/quitsignals.h"
#include "base/settings.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <new>

namespace {

// The signal handlers' state. quitSignalled is read by start-up and the
// frame loop; the others belong to the handlers alone.
volatile sig_atomic_t quitSignalled = 0;
volatile sig_atomic_t endingTimerArmed = 0;

// How long the program has to end by its normal path after a quit request.
constexpr long normalEndMs = 600;

void armEndingTimer(long ms)
{
    itimerval once{};
    once.it_value.tv_sec = ms / 1000;
    once.it_value.tv_usec = (ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &once, nullptr); // a plain system call, safe in a handler
}

void noteQuitRequest(int)
{
    quitSignalled = 1;
    if (!endingTimerArmed) {
        endingTimerArmed = 1;
        armEndingTimer(normalEndMs);
    }
}

// The program did not end in time after a quit request: it is inside a
// library call that does not return (the library's own grab retry, an X
// server that has stopped answering, a shutdown that hangs). Nothing but
// _exit is safe here: the library's shutdown allocates, frees and takes
// Xlib's locks, any of which the interrupted call may hold. The server
// frees the windows, grabs and colormaps of a connection that goes, and the
// program never changes the display's resolution, so ending as it stands
// leaves the display as it was.
void endNow(int)
{
    _exit(0);
}

// At exit: the normal path has shut the library down, so nothing may cut
// the rest of the exit short.
void disarmEndingTimer()
{
    armEndingTimer(0);
}

void openClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        // The lowest free descriptor is this one, as those below are open.
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

} // namespace

void prepareProcess()
{
    const pid_t parent = getppid();
    openClosedStandardDescriptors();
    signal(SIGCHLD, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    // A log file at its size limit drops lines (log.h) instead.
    signal(SIGXFSZ, SIG_IGN);
    // Memory that runs out where nothing else catches it ends the run with
    // one line and status 1, through the shutdown that restores the display.
    std::set_terminate([] {
        try {
            if (const std::exception_ptr failure = std::current_exception())
                std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            logLine(stderr, "[ERROR] Out of memory\n");
            std::exit(1);
        } catch (...) {
        }
        std::abort();
    });
    // Room in the address space for the libraries to show the scene, or one
    // line and status 1 now: SDL 2 under sdl12-compat leaves some failed
    // allocations of its flip unchecked, and would crash later instead.
    constexpr size_t roomToRun = size_t(16) << 20;
    void* room = mmap(nullptr, roomToRun, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) {
        logLine(stderr, "[ERROR] Not enough address space to run: %zu MiB more is needed\n", roomToRun >> 20);
        std::exit(1);
    }
    munmap(room, roomToRun);
    // Registered before the library's shutdown, so it runs after it.
    std::atexit(disarmEndingTimer);

    // Installed before SDL_Init, which then leaves them in place: SDL's own
    // handlers only queue an SDL_QUIT event, which nobody reads during
    // start-up. SA_RESTART spares the libraries' calls; sleeps and polls are
    // cut short all the same. The command execs the program with the quit
    // signals blocked, so one that came meanwhile is pending, and arrives
    // here as the mask lets it through.
    struct sigaction quit {};
    quit.sa_handler = noteQuitRequest;
    quit.sa_flags = SA_RESTART;
    sigemptyset(&quit.sa_mask);
    struct sigaction ending {};
    ending.sa_handler = endNow;
    ending.sa_flags = 0;
    sigemptyset(&ending.sa_mask);
    sigaction(SIGALRM, &ending, nullptr);
    for (int signalNumber : quitSignals)
        sigaction(signalNumber, &quit, nullptr);
    // Then nothing stays blocked, whatever the parent blocked (the command
    // blocks SIGCHLD, a shell may block others): the program blocks what it
    // means to, where it means to.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // A parent that ends, the command killed outright included, is a quit
    // request; one that ended before the kernel was asked shows as a new
    // parent.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        raise(SIGTERM);

    makeLogStreamsNonBlocking();
}

bool quitRequested()
{
    return quitSignalled != 0;
}

bool quitRequestArrives(long ms)
{
    // The quit signals are blocked between the look at the flag and the
    // wait, and ppoll lets them through only while it waits, so one that
    // comes in between still cuts the wait short.
    const sigset_t quits = quitSignalSet();
    sigset_t open;
    sigprocmask(SIG_BLOCK, &quits, &open);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!quitSignalled) {
        const long long left
            = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        const timespec wait{time_t(left / 1000000000), long(left % 1000000000)};
        ppoll(nullptr, 0, &wait, &open); // ends early on any signal: the loop looks again
    }
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return quitSignalled != 0;
}

void queueSignalledQuit()
{
    if (!quitSignalled)
        return;
    quitSignalled = 0;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

bool videoDriverShowsAScreen(const RunSettings& settings)
{
    if (settings.driverAsked || settings.chosenDriver.empty())
        return true;
    for (const char* hidden : {"caca", "aalib", "offscreen", "dummy"})
        if (settings.chosenDriver == hidden) {
            if (settings.display)
                logLine(stderr, "[ERROR] Could not open an X display (DISPLAY=%s)\n",
                        printable(*settings.display).c_str());
            else
                logLine(stderr, "[ERROR] Could not open an X display (DISPLAY is not set)\n");
            return false;
        }
    return true;
}
