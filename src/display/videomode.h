#pragma once

// Which video mode to ask for on which display, and where the 800 x 600
// scene goes in a screen of another size: plain functions of the display's
// format and sizes, so each kind of display can be tried without one.
//
//  - full screen on a desktop of another size than 800 x 600, a full-screen
//    mode of the desktop's own size, the scene fitted (the display's
//    resolution is never changed);
//  - otherwise full screen on a display whose own format is 5-6-5, 15-bit,
//    or not true colour at all (palettes, the dummy driver), and full
//    screen on sdl12-compat, the 800 x 600 x 16 full-screen mode itself,
//    drawn into directly;
//  - full screen on another true-colour display (8-8-8 in 24 or 32 bits),
//    at the display's own depth, the scene converted at each frame;
//  - in a window handed over through SDL_WINDOWID (the screensaver mode), a
//    mode of the window's own size, the scene fitted.

#include <SDL.h>

#include <optional>
#include <vector>

// The display's own pixel format, as the library tells it before a mode is set.
struct DisplayFormat {
    int bitsPerPixel;
    Uint32 redMask;
    Uint32 greenMask;
    Uint32 blueMask;
    bool paletted;
};

DisplayFormat displayFormatOf(const SDL_PixelFormat& format);

enum class Presentation {
    direct,    // drawn straight into the screen; no copy
    converted, // full screen at the display's depth; the canvas converted at each frame
    fitted,    // an embedded window's or the desktop's size; the canvas scaled to fit and converted
};

struct WindowSize {
    int width;
    int height;
};

struct VideoModeRequest {
    Presentation presentation;
    int width;
    int height;
    int bitsPerPixel;
    Uint32 flags;
};

// The mode to ask for. `window` is the embedded window's size, when there is
// one; `plain` asks for the 800 x 600 x 16 full-screen mode on any display;
// `compatLayer` says the library is sdl12-compat (see sdlcompat.h), which
// converts full screens itself; `desktop` is the desktop's size as the
// library tells it on X (none with other drivers, which keep the 800 x 600
// mode).
VideoModeRequest chooseVideoMode(const DisplayFormat& display, std::optional<WindowSize> window, bool plain,
                                 bool compatLayer, std::optional<WindowSize> desktop);

// Where the scene goes in a window: the largest box of the scene's shape
// that fits, centred (sizes and offsets rounded down).
struct Box {
    int x;
    int y;
    int width;
    int height;
};
Box fitScene(WindowSize window);

// Where the scene goes in a full-screen window that spans several monitors:
// fitted into each (in the window's coordinates, clipped to it), so that
// none shows it cut by a seam; a monitor that shows the same part of the
// window as another (a mirror) gets no box of its own. The whole window
// where no monitor is known or none lies in it.
std::vector<Box> fitSceneToMonitors(WindowSize window, const std::vector<Box>& monitors);
