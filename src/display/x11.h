#pragma once

// The program's own dealings with the X server: its error handler, the grab
// probe of start-up, the full screen's input and the size of the
// screensaver's window. With x11connection.h, x11fullscreen.h, x11window.h,
// x11put.h and xrequests.h, the X module: the only files that include Xlib.

#include "display/videomode.h"
#include "display/x11connection.h"

#include <memory>
#include <optional>
#include <vector>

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

// --- The full screen's input -----------------------------------------------

// Whether a window manager of the EWMH kind runs on the connection's screen.
bool windowManagerRuns(XConnection& connection);

// SDL 1.2 grabs the keyboard and the pointer for as long as a full-screen
// mode is set (sdl12-compat the pointer), and X has no way to hand a grab
// over to another client that asks: a screen locker or screensaver daemon
// could not take them while the program plays, and a user who walks away
// would leave the session unlocked. So after each full-screen mode the
// program lets go of the library's grabs and gives the library's window the
// keyboard focus instead: keys still reach the program and never a window
// below it, and a locker's grab takes them over until it lets go. And the
// full screen is made to cover the screen where the library's own does not:
// handed to the window manager where one can make it full screen, else
// moved over the screen (see x11fullscreen.h).
class FocusedScreen {
public:
    // After a full-screen mode is set. `hearKeys`: also hear the window's
    // keys on the program's connection, for a library that selects them on
    // another window of its own (the classic library, which only ever saw
    // them through its grab). Null where there is no X window.
    static std::unique_ptr<FocusedScreen> take(XConnection& connection, bool hearKeys);
    ~FocusedScreen();
    FocusedScreen(const FocusedScreen&) = delete;
    FocusedScreen& operator=(const FocusedScreen&) = delete;

    // The keys pressed (true) and released in the window since the last
    // call, in order, as of the connection's last reading of its events.
    std::vector<bool> takeKeys();
    // After the library has read its events: sdl12-compat grabs the pointer
    // again whenever its window gains the focus, and the classic library
    // grabs both again once its managed window has it (and as it grabs), so
    // for the two frames after, the program lets go of them again. And
    // where a window manager places the full screen, which it may do after
    // the mode is set (weston moves sdl12-compat's from under its panel), a
    // move or resize is told to the connection as a change of the screen.
    void keepReleased();

private:
    FocusedScreen(XConnection& connection, unsigned long window, unsigned long managed, bool placedByManager);

    XConnection& connection;
    bool placedByManager;
    WindowNews news;
    // The library's full screen where the window manager holds it: the
    // manager gives it the focus, and its keys come from it, not from the
    // library's window, when the pointer is outside that.
    WindowNews managedNews;
    // Where a window manager runs, the classic library's own managed
    // window: the manager gives it the focus, and the library grabs the
    // keyboard and pointer again a while after it gains it (the grab's own
    // focus change is heard here too).
    WindowNews titledNews;
    int framesToRelease = 0;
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
