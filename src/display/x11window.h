#pragma once

// The screensaver's window as the program's own connection to the X server
// sees it: read before the library starts, so start-up can decide whether to
// draw in it (windowcheck.h) and tell the library which visual and screen
// it is on; watched for its end, its exposures and its size during the
// run; and given its own colormap back when the program ends (the classic
// library puts one of its own on the window and frees it at exit, which
// leaves the window with none, and every client that then makes a window
// inside it fails).
//
// Part of the X module (see x11.h).

#include "display/windowcheck.h"
#include "display/x11connection.h"

#include <optional>
#include <string>

class WatchedWindow {
public:
    // Reads the window's facts on the program's connection; from then on,
    // asks the server to tell of the window's end, exposures and sizes.
    // Make it before SDL_Init; the connection outlives it.
    WatchedWindow(XConnection& connection, unsigned long window);
    // Gives the window back its colormap, unless it is gone.
    ~WatchedWindow();
    WatchedWindow(const WatchedWindow&) = delete;
    WatchedWindow& operator=(const WatchedWindow&) = delete;

    const WindowFacts& facts() const { return windowFacts; }
    unsigned long visualId() const;
    // DISPLAY as the connection names it.
    std::string displayName() const;

    // What the server told of the window up to the connection's last
    // reading of its events (XConnection::readEvents, once a frame):
    //
    // True once it told that the window was destroyed. The id may already
    // name another client's window by then: nothing of that one is ours to
    // draw in or restore.
    bool destroyed() const;
    // True when part of the window has been drawn over by the server (it
    // was covered, and is no more) since the last call: the next frame has
    // to go whole. The library does not redraw a window it did not make.
    bool takeExposure();
    // Whether the server tells this connection of the window's changes of
    // size (it found the window).
    bool tellsResizes() const;
    // The window's size as the server last told it, since the last call;
    // none when it told no change. Read without a round trip.
    std::optional<WindowSize> takeNewSize();

private:
    XConnection& connection;
    WindowNews news;
    WindowFacts windowFacts;
    unsigned long colormap = 0;
    unsigned long visual = 0;
};
