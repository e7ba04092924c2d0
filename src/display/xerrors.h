#pragma once

// X errors, on the program's own terms.
//
// In screensaver mode (SDL_WINDOWID names a window of another client) that
// window is all the program draws on, and its owner destroys it whenever it
// ends the hack: before, after or while it sends SIGTERM, often with a frame
// on its way. An error about that window is then the end of the run: the
// process ends at once with status 0 and writes nothing. Ending there, not in
// the frame loop, also keeps the video library from going on with a window
// it can no longer ask about.
//
// Any other X error writes one line to standard error and is remembered; the
// frame loop then ends the run with status 1, through the normal shutdown.

enum class XErrorVerdict { windowGone, fatal };

// What an X error means for the run. `window` is the program's window in
// screensaver mode, 0 otherwise.
XErrorVerdict judgeXError(int errorCode, unsigned long resource, unsigned long window);

// Installs the program's X error handler for the window SDL_WINDOWID names
// (null or empty: no window of another client's).
// Call it before SDL_Init: the video library keeps the handler it finds and
// passes on every error it does not handle itself.
void watchXErrors(const char* sdlWindowId);

// True once an X error other than the window going away has been reported.
bool xErrorSeen();
