#include "display/presenter.h"

#include "display/windowcheck.h"
#include "display/x11.h"
#include "screenmode.h"
#include "shell/log.h"
#include "shell/settings.h"

Presenter::Presenter(const RunSettings& settings)
    : display(displayFormatOf(*SDL_GetVideoInfo()->vfmt)), compatLayer(settings.compatLayer),
      plain(settings.plainMode)
{
    if (settings.embeddedWindow)
        window = std::make_unique<EmbeddedWindow>(*settings.embeddedWindow);
    // The desktop's size, as the library tells it before a mode is set; only
    // asked of sdl12-compat on X, where the full screen is a desktop-sized
    // window (its other drivers make up a size of their own).
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (compatLayer && settings.chosenDriver == "x11" && info->current_w > 0 && info->current_h > 0)
        compatDesktop = WindowSize{info->current_w, info->current_h};
}

Presenter::~Presenter()
{
    if (ownCanvas)
        SDL_FreeSurface(ownCanvas);
}

bool Presenter::setVideoMode()
{
    std::optional<WindowSize> size;
    if (window)
        size = window->size().value_or(WindowSize{screenWidth, screenHeight});
    request = chooseVideoMode(display, size, plain, compatLayer, compatDesktop);
    // sdl12-compat tells a 15-bit display as such but sets no 15-bit mode;
    // it converts whatever screen it shows, so a 16-bit one does.
    if (compatLayer && request.bitsPerPixel == 15)
        request.bitsPerPixel = 16;
    if (!withinDrawingBound({request.width, request.height})) {
        SDL_SetError("%dx%d is larger than the program draws (at most %d pixels a side, %ld pixels in all)",
                     request.width, request.height, largestSide, largestArea);
        return false;
    }
    screenSurface = SDL_SetVideoMode(request.width, request.height, request.bitsPerPixel, request.flags);
    if (!screenSurface)
        return false;
    if (request.presentation == Presentation::direct)
        return true;

    if (!ownCanvas) {
        ownCanvas = SDL_CreateRGBSurface(SDL_SWSURFACE, screenWidth, screenHeight, screenDepth, 0xF800, 0x07E0,
                                         0x001F, 0);
        if (!ownCanvas)
            return false;
    }
    placement = placeCanvas(screenWidth, screenHeight, fitScene({screenSurface->w, screenSurface->h}));
    convert.emplace(*ownCanvas->format, *screenSurface->format);
    shown.clear();
    // The copy costs a read of the canvas's size each frame and saves the
    // writes of about half the box, as that much of the scene stays the same
    // from frame to frame: it pays where the box has several times the
    // canvas's bytes.
    const Box& box = placement.box;
    trackChanges = long(box.width) * box.height * screenSurface->format->BytesPerPixel
                   > 3L * ownCanvas->h * ownCanvas->pitch;
    // Black around the scene; the frames only ever write inside the box.
    SDL_FillRect(screenSurface, nullptr, SDL_MapRGB(screenSurface->format, 0, 0, 0));
    logLine(stdout, "[DEBUG] Showing the scene at %dx%d+%d+%d on a %dx%dx%d screen\n", box.width, box.height, box.x,
            box.y, screenSurface->w, screenSurface->h, screenSurface->format->BitsPerPixel);
    return true;
}

// In the screensaver mode, asks the X server whether the window's size
// differs from the screen's.
bool Presenter::windowResized() const
{
    if (!window || request.presentation != Presentation::fitted || !screenSurface)
        return false;
    const std::optional<WindowSize> size = window->size();
    return size && (size->width != screenSurface->w || size->height != screenSurface->h);
}

SDL_Surface* Presenter::beginFrame()
{
    if (windowResized() && !setVideoMode())
        return nullptr;
    SDL_Surface* frame = canvas();
    SDL_FillRect(frame, nullptr, 0);
    return frame;
}

void Presenter::present()
{
    if (ownCanvas && !(SDL_MUSTLOCK(screenSurface) && SDL_LockSurface(screenSurface) < 0)) {
        const CanvasPixels from{static_cast<const Uint8*>(ownCanvas->pixels), ownCanvas->pitch, ownCanvas->w,
                                ownCanvas->h};
        const ScreenPixels to{static_cast<Uint8*>(screenSurface->pixels), screenSurface->pitch,
                              screenSurface->format->BytesPerPixel};
        putCanvas(from, to, placement, *convert, trackChanges ? &shown : nullptr);
        if (SDL_MUSTLOCK(screenSurface))
            SDL_UnlockSurface(screenSurface);
    }
    SDL_Flip(screenSurface);
}
