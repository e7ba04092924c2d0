#include "shell/startup.h"

#include "display/x11.h"
#include "shell/log.h"
#include "shell/settings.h"

#include <SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

// Set by the signal handler, read by start-up and the frame loop.
volatile sig_atomic_t quitSignalled = 0;

void noteQuitRequest(int)
{
    quitSignalled = 1;
}

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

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

void sleepMs(long ms)
{
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr); // a signal ends it early, and the caller looks
}

} // namespace

void prepareProcess()
{
    openClosedStandardDescriptors();
    signal(SIGCHLD, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);

    // Installed before SDL_Init, which then leaves them in place: SDL's own
    // handlers only queue an SDL_QUIT event, which nobody reads during
    // start-up. SA_RESTART spares the libraries' calls; sleeps and polls are
    // cut short all the same.
    struct sigaction quit {};
    quit.sa_handler = noteQuitRequest;
    quit.sa_flags = SA_RESTART;
    sigemptyset(&quit.sa_mask);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    for (int signalNumber : quitSignals) {
        sigaction(signalNumber, &quit, nullptr);
        sigaddset(&unblocked, signalNumber);
    }
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);

    makeLogPipesNonBlocking();
}

bool quitRequested()
{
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
                logLine(stderr, "[ERROR] Could not open an X display (DISPLAY=%s)\n", settings.display->c_str());
            else
                logLine(stderr, "[ERROR] Could not open an X display (DISPLAY is not set)\n");
            return false;
        }
    return true;
}

bool waitForInputGrab(const RunSettings& settings)
{
    // In a window of someone else's (SDL_WINDOWID) SDL grabs nothing.
    if (settings.embeddedWindow || settings.chosenDriver != "x11")
        return true;
    InputGrabProbe probe;
    if (!probe.connected())
        return true; // setting the mode will say what is wrong
    bool said = false;
    for (;;) {
        if (probe.inputFree())
            break;
        if (quitSignalled)
            break;
        if (!said) {
            logLine(stdout, "[DEBUG] Waiting for another client to release the keyboard and pointer\n");
            said = true;
        }
        sleepMs(100);
    }
    return !quitSignalled;
}
