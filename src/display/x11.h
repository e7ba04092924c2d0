#pragma once

// The program's own dealings with the X server: its error handler, the grab
// probe of start-up and the size of the screensaver's window. With
// x11window.h, x11put.h and xrequests.h, the X module: the only files that
// include Xlib.

#include "display/videomode.h"
#include "display/x11connection.h"

#include <memory>
#include <optional>

// --- X errors --------------------------------------------------------------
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
// A connection to the server that breaks (the server gone) writes one line
// and ends the process at once with status 1: there is no display left to
// restore.

enum class XErrorVerdict { windowGone, fatal };

// What an X error means for the run. `window` is the program's window in
// screensaver mode, 0 otherwise.
XErrorVerdict judgeXError(int errorCode, unsigned long resource, unsigned long window);

// Installs the program's X error handler; `window` is the screensaver's
// window (0: none of another client's). Call it before SDL_Init: the video
// library keeps the handler it finds and passes on every error it does not
// handle itself.
void watchXErrors(unsigned long window);

// True once an X error other than the window going away has been reported.
bool xErrorSeen();

// --- The input grab --------------------------------------------------------

// Asks, on the program's connection, whether another client holds the
// keyboard or pointer grab.
class InputGrabProbe {
public:
    explicit InputGrabProbe(XConnection& connection) : connection(connection) {}

    // True when both the pointer and the keyboard could be grabbed: they
    // are let go again at once, as grabbing for a moment is the only way to ask.
    bool inputFree();

private:
    XConnection& connection;
};

// --- The screensaver's window ----------------------------------------------

// The window handed over in SDL_WINDOWID, asked for its size through the
// library's own connection to the X server: the library reports no size
// changes of a window it did not make, in SDL 1.2 as in its SDL2-based
// stand-in. Make it after SDL_Init.
class EmbeddedWindow {
public:
    explicit EmbeddedWindow(unsigned long window);
    ~EmbeddedWindow();
    EmbeddedWindow(const EmbeddedWindow&) = delete;
    EmbeddedWindow& operator=(const EmbeddedWindow&) = delete;

    // None when there is no X server to ask (the dummy driver) or it cannot tell.
    std::optional<WindowSize> size() const;

private:
    struct Connection;
    unsigned long window;
    std::unique_ptr<Connection> connection;
};
