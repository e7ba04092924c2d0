#include "launcher/runprogram.h"

#include "launcher/linefilter.h"
#include "base/log.h"
#include "base/printable.h"
#include "base/quitsignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The signal handlers' state, file-local as handlers need it.
volatile sig_atomic_t programPid = 0;
volatile sig_atomic_t passedOn = 0;
volatile sig_atomic_t programEnded = 0;

void passOn(int signalNumber)
{
    if (programPid <= 0)
        _exit(0); // no program yet: nothing to pass it to, nothing to restore
    kill(programPid, signalNumber);
    passedOn = signalNumber;
}

void noteProgramEnded(int)
{
    programEnded = 1;
}

void setQuitHandlers(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : quitSignals)
        sigaction(signalNumber, &action, nullptr);
}

void reportExecFailure(const std::string& program, int failure)
{
    logLine(stderr, "fullscr: cannot run %s: %s\n", printable(program, longestPathShown).c_str(),
            std::strerror(failure));
}

// The signals as the program is to get them: the actions the command changed
// back to their defaults, and only the quit signals blocked, so that one
// that comes before the program's handler is in place stays pending for it.
void setSignalsForProgram()
{
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    const sigset_t quits = quitSignalSet();
    sigprocmask(SIG_SETMASK, &quits, nullptr);
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void becomeProgram(const std::string& program, pid_t launcher, int output)
{
    setQuitHandlers(SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    setSignalsForProgram();
    // The program ends with the command, whatever ends the command.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != launcher)
        _exit(0);
    // A command started without standard output has the pipe there already,
    // where dup2 would leave it to be closed on exec.
    if (output == STDOUT_FILENO)
        fcntl(output, F_SETFD, 0);
    else
        dup2(output, STDOUT_FILENO);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execv(argv[0], argv);
    reportExecFailure(program, errno);
    _exit(1);
}

// Reads the program's standard output until it ends, the program has ended
// (a child of its own may still hold the pipe), or a quit signal has been
// passed on, whichever comes first. SIGCHLD and the quit signals come only
// while waiting here.
void relayOutput(int output, const sigset_t& waitMask, bool passDebugLines)
{
    LineFilter filter(passDebugLines);
    char buffer[4096];
    // What cannot be held for want of memory is dropped, as a line that
    // would wait is, and the filter starts afresh.
    auto pass = [&](auto filtered) {
        try {
            const std::string text = filtered();
            writeLogText(STDERR_FILENO, text.data(), text.size());
        } catch (const std::bad_alloc&) {
            filter = LineFilter(passDebugLines);
        }
    };
    for (;;) {
        if (passedOn)
            return;
        if (programEnded) {
            // Whatever it wrote last is still in the pipe.
            fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
            ssize_t got;
            while ((got = read(output, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
                if (got > 0)
                    pass([&] { return filter.take(buffer, size_t(got)); });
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
        pass([&] { return filter.take(buffer, size_t(got)); });
    }
    pass([&] { return filter.finish(); });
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

} // namespace

void blockQuitSignals()
{
    sigset_t blocked = quitSignalSet();
    sigaddset(&blocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void watchQuitSignals()
{
    setQuitHandlers(passOn);
    const sigset_t quits = quitSignalSet();
    sigprocmask(SIG_UNBLOCK, &quits, nullptr);
}

void unwatchQuitSignals()
{
    const sigset_t quits = quitSignalSet();
    sigprocmask(SIG_BLOCK, &quits, nullptr);
}

bool quitSignalArrives(int seconds)
{
    const sigset_t quits = quitSignalSet();
    const timespec timeout{seconds, 0};
    for (;;) {
        if (sigtimedwait(&quits, nullptr, &timeout) > 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void execProgram(const std::string& program)
{
    setSignalsForProgram();
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execv(argv[0], argv);
    const int failure = errno;
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    reportExecFailure(program, failure);
}

int runInWindow(const std::string& program, unsigned long window, bool passDebugLines)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        logLine(stderr, "fullscr: pipe: %s\n", std::strerror(errno));
        return 1;
    }
    setenv("SDL_WINDOWID", std::to_string(window).c_str(), 1);
    // SIGCHLD gets a handler, which also undoes an inherited "ignore" that
    // would leave nothing to wait for.
    struct sigaction childEnded {};
    childEnded.sa_handler = noteProgramEnded;
    childEnded.sa_flags = SA_NOCLDSTOP;
    sigemptyset(&childEnded.sa_mask);
    sigaction(SIGCHLD, &childEnded, nullptr);
    setQuitHandlers(passOn);

    const pid_t launcher = getpid();
    const pid_t child = fork();
    if (child < 0) {
        logLine(stderr, "fullscr: fork: %s\n", std::strerror(errno));
        return 1;
    }
    if (child == 0)
        becomeProgram(program, launcher, output[1]);
    close(output[1]);
    programPid = child;

    // From here on a quit signal goes straight on to the program, and
    // SIGCHLD waits for the relay.
    sigset_t waiting;
    sigprocmask(SIG_BLOCK, nullptr, &waiting);
    sigdelset(&waiting, SIGCHLD);
    for (int signalNumber : quitSignals)
        sigdelset(&waiting, signalNumber);
    relayOutput(output[0], waiting, passDebugLines);
    close(output[0]);
    const sigset_t quits = quitSignalSet();
    sigprocmask(SIG_UNBLOCK, &quits, nullptr);

    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) {
        logLine(stderr, "fullscr: lost track of the program: %s\n", std::strerror(errno));
        return 1;
    }
    return exitStatusOf(status);
}
