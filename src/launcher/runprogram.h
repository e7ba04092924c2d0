#pragma once

// Running the program, with the quit signals (quitsignals.h) handled so
// that none is lost and none ends the command while the program runs.
//
// The command blocks the quit signals first thing (blockQuitSignals); from
// then on one that comes waits, pending, until someone can act on it. The
// program is exec'd with them still blocked and unblocks them once its own
// handler is in place, so a signal sent in between reaches its handler.

#include <string>

// Blocks the quit signals and SIGCHLD, and ignores SIGPIPE and SIGXFSZ, so
// a log reader that went away or a log file at its size limit cannot end
// the command. Call first thing in main.
void blockQuitSignals();

// Until unwatchQuitSignals: a quit signal ends the command at once with
// status 0, as nothing of the program runs yet (for the steps that ask the
// X server, which may not answer).
void watchQuitSignals();
void unwatchQuitSignals();

// True when a quit signal came while they were blocked, or comes within
// `seconds`.
bool quitSignalArrives(int seconds);

// Takes the command's place with the program, full screen: the program gets
// the command's streams and any pending quit signal, with only the quit
// signals blocked and default actions for the rest. Returns only when the
// exec failed, having said so.
void execProgram(const std::string& program);

// Runs the program on the X window `window` (SDL_WINDOWID) and returns its
// exit status: 128 + the signal's number when a signal ended it, but 0 when
// it was the quit signal passed on to it. Every quit signal the command gets
// is passed on, and asks the command to stop relaying. Meanwhile every line
// of its standard output but the debug lines (those too when
// `passDebugLines`) goes to standard error, for the daemon's log; a line
// that would wait is dropped.
int runInWindow(const std::string& program, unsigned long window, bool passDebugLines);
