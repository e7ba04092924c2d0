#include "display/videomode.h"

#include "screenmode.h"

DisplayFormat displayFormatOf(const SDL_PixelFormat& format)
{
    return {format.BitsPerPixel, format.Rmask, format.Gmask, format.Bmask, format.palette != nullptr};
}

VideoModeRequest chooseVideoMode(const DisplayFormat& display, std::optional<WindowSize> window, bool plain,
                                 bool compatLayer, std::optional<WindowSize> compatDesktop)
{
    const VideoModeRequest specified{Presentation::direct, screenWidth, screenHeight, screenDepth, SDL_FULLSCREEN};
    if (plain)
        return specified;
    const bool trueColour = !display.paletted && display.bitsPerPixel > 8
                            && (display.redMask | display.greenMask | display.blueMask) != 0;
    if (window)
        return {Presentation::fitted, window->width, window->height, trueColour ? display.bitsPerPixel : screenDepth, 0};
    // A 16-bit display takes the 16-bit mode as it is, 5-6-5 or 5-5-5: the
    // library draws into the display's own format, with nothing to convert.
    // Without true colour the library's own emulation is the only way.
    // sdl12-compat shows any screen through an SDL2 renderer that converts it
    // anyway, widening 5-6-5 its own way (not by shifting): a 16-bit screen
    // costs it no more than a deeper one, and shows its 16-bit picture.
    if (compatLayer && compatDesktop && (compatDesktop->width != screenWidth || compatDesktop->height != screenHeight)) {
        // sdl12-compat cannot switch the display's mode: it makes a full
        // screen a window of the desktop's size. Without a window manager to
        // resize it, that window keeps the mode's size while the layer draws
        // for the desktop's, and shows an enlarged corner of the scene. A
        // full-screen mode of the desktop's own size is shown as it is, with
        // the scene fitted into it.
        return {Presentation::fitted, compatDesktop->width, compatDesktop->height,
                trueColour ? display.bitsPerPixel : screenDepth, SDL_FULLSCREEN};
    }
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
