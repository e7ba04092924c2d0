#pragma once

// What the program does about its process and its display before the video
// mode is set, so that it starts the same way whatever it inherits, and a
// quit request is never lost.

struct RunSettings;

// Call first thing in main. Opens any of descriptors 0, 1 and 2 that is
// closed on /dev/null (else the X connection could take one, and log lines
// would go into it); resets an inherited ignored SIGCHLD, without which
// child processes cannot be waited for; ignores SIGPIPE, so a log reader
// that went away cannot kill the program, and SIGXFSZ, so a log file at its
// size limit only drops lines; ends the run with one line and status 1
// where the address space leaves too little room to run (16 MiB more than
// at the start), and when memory runs out where nothing else catches it;
// makes the log streams non-blocking; turns the quit signals
// (quitsignals.h) into quit requests, and then leaves no signal blocked,
// whatever the parent blocked; and makes the end of its parent a quit
// request too.
//
// A quit request ends the program within a second whatever it is doing.
// Start-up and the frame loop look for it and end by the normal path. Where
// the program is held inside a library call that does not return, or in a
// shutdown that does not end, a timer started by the request ends the
// process with status 0, by _exit alone: no handler calls into a library.
void prepareProcess();

// True once a quit signal has come. Start-up asks at each step that can
// take long, and ends the program (status 0) instead of going on.
bool quitRequested();

// Waits up to `ms` milliseconds for a quit request; true when one has come,
// before the call or during it.
bool quitRequestArrives(long ms);

// In the frame loop: turns a quit signal that came since the last call into
// an SDL_QUIT event, so the event drain logs it and ends the run as it does
// for the desktop's close.
void queueSignalledQuit();

// After SDL_Init: false, with an error line naming DISPLAY, when SDL was
// left to choose its driver and chose one that shows nothing on a screen
// (text art in the terminal, or an off-screen buffer). The program then
// ends with status 1. A driver named in SDL_VIDEODRIVER is always accepted.
// Needs the chosen driver noted in `settings` (noteChosenDriver).
bool videoDriverShowsAScreen(const RunSettings& settings);

