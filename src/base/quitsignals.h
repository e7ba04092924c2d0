#pragma once

// The signals that ask the program to end: a daemon's or a locker's SIGTERM,
// a terminal's SIGINT, SIGHUP and SIGQUIT, and SIGUSR1 and SIGUSR2, which
// some lockers send to reset their saver. The program turns each into a
// quit request; the command passes each on to its program and never dies of
// one while the program runs.

#include <signal.h>

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// The quit signals as a set, for sigprocmask and its kin.
inline sigset_t quitSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : quitSignals)
        sigaddset(&set, signalNumber);
    return set;
}
