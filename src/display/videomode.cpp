#include "display/videomode.h"

#include "base/screenmode.h"

#include <algorithm>

DisplayFormat displayFormatOf(const SDL_PixelFormat& format)
{
    return {format.BitsPerPixel, format.Rmask, format.Gmask, format.Bmask, format.palette != nullptr};
}

VideoModeRequest chooseVideoMode(const DisplayFormat& display, std::optional<WindowSize> window, bool plain,
                                 bool compatLayer, std::optional<WindowSize> desktop)
{
    const VideoModeRequest specified{Presentation::direct, screenWidth, screenHeight, screenDepth, SDL_FULLSCREEN};
    if (plain)
        return specified;
    const bool trueColour = !display.paletted && display.bitsPerPixel > 8
                            && (display.redMask | display.greenMask | display.blueMask) != 0;
    if (window)
        return {Presentation::fitted, window->width, window->height, trueColour ? display.bitsPerPixel : screenDepth, 0};
    // The display's resolution is never changed: on today's flat panels and
    // desktops of several monitors another mode stretches the picture and
    // moves the other windows about, and sdl12-compat cannot switch it at
    // all (it makes a full screen a window of the desktop's size, which
    // without a window manager keeps the mode's size and shows an enlarged
    // corner of the scene). A full screen of the desktop's own size is
    // shown as it is, with the scene fitted into it as into a window.
    if (desktop && (desktop->width != screenWidth || desktop->height != screenHeight))
        return {Presentation::fitted, desktop->width, desktop->height, trueColour ? display.bitsPerPixel : screenDepth,
                SDL_FULLSCREEN};
    // A 16-bit display takes the 16-bit mode as it is, 5-6-5 or 5-5-5: the
    // library draws into the display's own format, with nothing to convert.
    // Without true colour the library's own emulation is the only way.
    // sdl12-compat shows any screen through an SDL2 renderer that converts it
    // anyway, widening 5-6-5 its own way (not by shifting): a 16-bit screen
    // costs it no more than a deeper one, and shows its 16-bit picture.
    if (!trueColour || display.bitsPerPixel == 16 || compatLayer)
        return specified;
    return {Presentation::converted, screenWidth, screenHeight, display.bitsPerPixel, SDL_FULLSCREEN};
}

Box fitScene(WindowSize window)
{
    Box box{};
    if (long(window.width) * screenHeight <= long(window.height) * screenWidth) {
        box.width = window.width;
        box.height = int(long(window.width) * screenHeight / screenWidth);
    } else {
        box.height = window.height;
        box.width = int(long(window.height) * screenWidth / screenHeight);
    }
    box.x = (window.width - box.width) / 2;
    box.y = (window.height - box.height) / 2;
    return box;
}

std::vector<Box> fitSceneToMonitors(WindowSize window, const std::vector<Box>& monitors)
{
    std::vector<Box> fitted;
    std::vector<Box> shown;
    for (const Box& monitor : monitors) {
        const int left = std::max(monitor.x, 0), top = std::max(monitor.y, 0);
        const int right = std::min(monitor.x + monitor.width, window.width);
        const int bottom = std::min(monitor.y + monitor.height, window.height);
        if (right <= left || bottom <= top)
            continue;
        const Box part{left, top, right - left, bottom - top};
        const auto same = [&](const Box& other) {
            return other.x == part.x && other.y == part.y && other.width == part.width && other.height == part.height;
        };
        if (std::any_of(shown.begin(), shown.end(), same))
            continue;
        shown.push_back(part);
        Box box = fitScene({part.width, part.height});
        box.x += part.x;
        box.y += part.y;
        fitted.push_back(box);
    }
    if (fitted.empty())
        fitted.push_back(fitScene(window));
    return fitted;
}
