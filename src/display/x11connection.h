#pragma once

// The program's one connection to the X server, beside the library's own:
// the grab probe, the screensaver's window and the program's own put all go
// through it, and its events are read once and told to each of them.
//
// It is opened before the library starts and closed after the library has
// shut down, so the server never sees the program without a client: a
// server that resets when its last client leaves (Xvfb's default, Xorg
// without -noreset) would otherwise reset between the library's look for a
// display and its own connection, and the library would find none.
//
// Part of the X module (see x11.h).

#include "display/videomode.h"

#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;

// What the server told of one window since a part last looked.
struct WindowNews {
    unsigned long window = 0;
    bool destroyed = false;
    bool exposed = false; // drawn over by the server, or mapped again
    std::vector<bool> keys;   // pressed (true) and released, in order, where selected
    bool focusGained = false; // where its focus changes are selected
    std::optional<WindowSize> size;
};

class XConnection {
public:
    // Null when no X server can be reached at DISPLAY.
    static std::unique_ptr<XConnection> open();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* display() const { return xDisplay; }

    // From now on, what the server tells of `news.window` on this
    // connection is noted in `news`, until it is forgotten. The window's
    // events are the caller's to select.
    void follow(WindowNews& news);
    void forget(const WindowNews& news);
    // Reads every event the server has sent, without waiting, and tells
    // each followed window's news. Once a frame, in the frame loop: the
    // parts read their news without asking the server again.
    void readEvents();

    // The screen's monitors, on the root window: RandR's (1.5), else
    // Xinerama's heads; empty where the server tells of none.
    std::vector<Box> monitors();
    // Where the window lies on the root window; none when it is gone.
    std::optional<Box> placeOnRoot(unsigned long window);
    // From now on the connection hears of the screen's changes: its size,
    // and its monitors added, removed or moved.
    void followScreen();
    // True when the screen changed since the last call, as of the last
    // reading of the events.
    bool takeScreenChange();
    // Told as a change of the screen: the full screen's window moved or
    // resized after its mode was set (by a window manager, or over the
    // screen by the program), which the scene's fit follows.
    void noteScreenChange() { screenChanged = true; }
    // The screen's size, as the server last told it.
    WindowSize screenSize() const;

    // Whether the server is Xwayland, a Wayland compositor's X server: it
    // has the XWAYLAND extension (from release 23), or outputs it names
    // XWAYLAND0 and on.
    bool isXwayland();

    // Whether the server can map memory this process shares with it by a
    // System V segment id: false when it has no MIT-SHM, or its IPC
    // namespace is another (a container, a sandbox), where the same id
    // names another process's memory. Asked once, with a segment of a page
    // that the server fills and the program reads back.
    bool seesSystemVSegments();
    // Whether the server takes memory by a file descriptor passed over the
    // connection (MIT-SHM 1.2), which needs no id at all.
    bool takesMemoryByDescriptor();

private:
    explicit XConnection(_XDisplay* display);

    _XDisplay* xDisplay;
    std::vector<WindowNews*> followed;
    std::optional<bool> systemV;
    std::optional<bool> byDescriptor;
    int randrEvents = -1; // RandR's first event number, once followed
    bool screenChanged = false;
};
