#pragma once

// Whether the program can draw in the window SDL_WINDOWID names, decided
// from what the X server tells of it before any video mode is set: plain
// data in, a verdict out, so every kind of window can be tried without one.
// The X module (x11window.h) reads the facts; start-up acts on the verdict.

#include "display/videomode.h"

#include <string>

// In the order and with the numbers X gives them.
enum class VisualClass { staticGray, grayScale, staticColor, pseudoColor, trueColor, directColor };

// What the server says of the window, as X11 tells it.
struct WindowFacts {
    bool found = false;     // the id names a window
    bool pixmap = false;    // not a window, but the id names a pixmap
    bool inputOnly = false; // a window without pixels
    int depth = 0;
    VisualClass visualClass = VisualClass::trueColor;
    int bitsPerPixel = 0; // of the server's pixel format at the window's depth
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
    int screen = 0;
    int displaysScreen = 0; // the screen DISPLAY names
    WindowSize size{0, 0};
    // The root window of Xwayland without a root of its own shown (a
    // Wayland session's X server): nothing of it reaches any screen.
    bool unshownRoot = false;
};

struct WindowVerdict {
    bool draw;
    std::string reason; // why not, when not: to follow "Cannot draw in window 0x...: "
};

// `compatLayer`: the library is sdl12-compat (see sdlcompat.h), which waits
// forever in its start on a window of another screen than DISPLAY's; the
// classic library is pointed at the window's screen instead.
WindowVerdict judgeWindow(const WindowFacts& window, bool compatLayer);

// The largest picture the program draws. The library keeps a row's length
// in bytes in 16 bits, so a row of more than 65535 bytes is garbage or a
// crash: 16383 pixels is the widest row of 4-byte pixels it holds, wide
// enough for a desktop of three 4K monitors side by side. The area bound is
// the largest displays made (7680 x 4320): every copy of the screen (the
// library's, and the layer's under sdl12-compat) then costs at most 133 MB,
// where a 16000 x 16000 window would cost gigabytes.
constexpr int largestSide = 16383;
constexpr long largestArea = 7680L * 4320L;
bool withinDrawingBound(WindowSize size);

// The X display name `display` (as DISPLAY spells it) with its screen
// number set to `screen`: ":1" and 1 give ":1.1", "host:0.0" and 0 stay.
std::string displayOnScreen(const std::string& display, int screen);
