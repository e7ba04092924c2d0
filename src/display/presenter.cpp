#include "display/presenter.h"

#include "display/windowcheck.h"
#include "display/x11.h"
#include "display/x11put.h"
#include "display/x11window.h"
#include "base/screenmode.h"
#include "base/log.h"
#include "base/settings.h"

#include <algorithm>
#include <utility>

Presenter::Presenter(const RunSettings& settings, WatchedWindow* watched, XConnection* x)
    : display(displayFormatOf(*SDL_GetVideoInfo()->vfmt)), compatLayer(settings.compatLayer),
      plain(settings.plainMode), watched(watched), x(x)
{
    if (settings.embeddedWindow)
        window = std::make_unique<EmbeddedWindow>(*settings.embeddedWindow);
    else if (settings.ownWindow)
        ownWindow = WindowSize{settings.ownWindow->width, settings.ownWindow->height};
    // The desktop's size, as the library tells it before a mode is set; only
    // asked on X, where both libraries tell the screen's size (sdl12-compat's
    // other drivers make up a size of their own, and the dummy driver keeps
    // the 800 x 600 mode).
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (settings.chosenDriver == "x11" && info->current_w > 0 && info->current_h > 0)
        desktop = WindowSize{info->current_w, info->current_h};
    // Full screen follows the screen's size and monitors as they change.
    if (x && !window && desktop)
        x->followScreen();
}

Presenter::~Presenter()
{
    dropImageCanvas();
    put.reset();
    for (SDL_Surface* surface : {ownCanvas, lastCanvas, stripCanvas})
        if (surface)
            SDL_FreeSurface(surface);
}

bool Presenter::setVideoMode()
{
    std::optional<WindowSize> size = ownWindow;
    if (window)
        size = window->size().value_or(WindowSize{screenWidth, screenHeight});
    request = chooseVideoMode(display, size, plain, compatLayer, desktop);
    // A window of the program's own is the user's to resize.
    if (ownWindow)
        request.flags |= SDL_RESIZABLE;
    // sdl12-compat tells a 15-bit display as such but sets no 15-bit mode;
    // it converts whatever screen it shows, so a 16-bit one does.
    if (compatLayer && request.bitsPerPixel == 15)
        request.bitsPerPixel = 16;
    if (!withinDrawingBound({request.width, request.height})) {
        // The classic library's SDL_SetError knows no "l" modifier.
        char area[24];
        std::snprintf(area, sizeof area, "%ld", largestArea);
        SDL_SetError("%dx%d is larger than the program draws (at most %d pixels a side, %s pixels in all)",
                     request.width, request.height, largestSide, area);
        return false;
    }
    dropImageCanvas();
    put.reset(); // the library may make its window anew
    screenSurface = SDL_SetVideoMode(request.width, request.height, request.bitsPerPixel, request.flags);
    if (!screenSurface)
        return false;
    // The program's own put wherever it scales or converts the frames, and
    // on sdl12-compat always. A screen drawn into directly on the classic
    // library goes to the display whole from the library's own image, which
    // costs the server no more. The plain mode is the library's own
    // presenting, to compare with.
    if (x && !plain && (compatLayer || request.presentation != Presentation::direct))
        put = WindowPut::onLibrarysWindow(*x);
    if (request.presentation == Presentation::direct && !put)
        return true;

    for (SDL_Surface** surface : {&ownCanvas, &lastCanvas, &stripCanvas}) {
        if (!*surface)
            *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screenWidth,
                                            surface == &stripCanvas ? stripRows : screenHeight, screenDepth, 0xF800,
                                            0x07E0, 0x001F, 0);
        if (!*surface)
            return false;
    }
    // Black around the scene; the frames only ever write inside the box.
    SDL_FillRect(screenSurface, nullptr, SDL_MapRGB(screenSurface->format, 0, 0, 0));
    fitToTarget();
    if (put && canDrawInto(*put)) {
        // Drawn straight into the image, as the classic library's screen
        // is on such a display: nothing to compare or convert. The canvas of
        // the program's own stays for when the image goes with a new size.
        const ScreenPixels image = put->pixels(0);
        imageCanvas = SDL_CreateRGBSurfaceFrom(image.pixels, screenWidth, screenHeight, screenDepth, image.pitch,
                                               0xF800, 0x07E0, 0x001F, 0);
    }
    return true;
}

// The put's image has the canvas's size and format.
bool Presenter::canDrawInto(const WindowPut& onto) const
{
    const SDL_PixelFormat& format = onto.format();
    const SDL_PixelFormat& own = *ownCanvas->format;
    return placements.size() == 1 && placements[0].box.width == screenWidth
           && placements[0].box.height == screenHeight && format.BitsPerPixel == own.BitsPerPixel
           && format.Rmask == own.Rmask && format.Gmask == own.Gmask && format.Bmask == own.Bmask
           && format.Amask == 0;
}

void Presenter::dropImageCanvas()
{
    if (imageCanvas)
        SDL_FreeSurface(imageCanvas); // the pixels are the image's
    imageCanvas = nullptr;
}

// Full screen on X: each monitor, in the coordinates of the window the
// frames go to (at the root's origin, where the library shows its screen
// itself). Empty where none is known, in a window handed over, which its
// host places on a monitor, and in the plain mode, the library's own.
std::vector<Box> Presenter::monitorsInWindow() const
{
    if (window || ownWindow || !x || !desktop || plain)
        return {};
    std::vector<Box> monitors = x->monitors();
    const std::optional<Box> where = put ? x->placeOnRoot(put->windowId()) : Box{0, 0, 0, 0};
    for (Box& monitor : monitors) {
        monitor.x -= where ? where->x : 0;
        monitor.y -= where ? where->y : 0;
    }
    return monitors;
}

void Presenter::fitToTarget()
{
    std::vector<Box> boxes;
    if (put) {
        boxes = fitSceneToMonitors(put->windowSize(), monitorsInWindow());
        if (!put->showIn(boxes))
            put.reset(); // no image: the library presents from here on, on its own screen
    }
    fittedTo = put ? put->windowSize() : WindowSize{screenSurface->w, screenSurface->h};
    if (!put)
        boxes = fitSceneToMonitors(fittedTo, monitorsInWindow());
    const SDL_PixelFormat& format = put ? put->format() : *screenSurface->format;
    placements.clear();
    comparing = true;
    for (const Box& box : boxes) {
        // The put's images are the boxes alone.
        Placement placement = placeCanvas(screenWidth, screenHeight, put ? Box{0, 0, box.width, box.height} : box);
        // The server copies whole rows of an image straight, and parts of
        // them at more cost than the rest of the row would.
        placement.wholeRows = put || box.width == screenSurface->w;
        comparing = comparing && worthComparing(placement, screenWidth * screenHeight, format.BytesPerPixel);
        placements.push_back(std::move(placement));
        logLine(stdout, "[DEBUG] Showing the scene at %dx%d+%d+%d on a %dx%dx%d screen\n", box.width, box.height,
                box.x, box.y, fittedTo.width, fittedTo.height, format.BitsPerPixel);
    }
    bands.resize(placements.size());
    convert.emplace(*ownCanvas->format, format);
    lastKnown = false;
    putEverything = true;
}

const Uint8* Presenter::shownPixels() const
{
    return lastKnown && comparing ? static_cast<const Uint8*>(lastCanvas->pixels) : nullptr;
}

// The canvas just put is what the screen shows; the next frame is drawn on
// the other, and compared with this one.
void Presenter::canvasShown()
{
    std::swap(ownCanvas, lastCanvas);
    lastKnown = true;
}

// In the screensaver mode, whether the window's size differs from the
// screen's: as the watched window's connection was last told, where it
// hears of the window's changes (a round trip each frame would wake the
// X server once more than the frame's put does), else asked of the server.
void Presenter::ownWindowResized(int width, int height)
{
    if (ownWindow && width > 0 && height > 0)
        ownWindow = WindowSize{width, height};
}

bool Presenter::windowResized()
{
    if (ownWindow && screenSurface)
        return ownWindow->width != screenSurface->w || ownWindow->height != screenSurface->h;
    if (!window || request.presentation != Presentation::fitted || !screenSurface)
        return false;
    const std::optional<WindowSize> size =
        watched && watched->tellsResizes() ? watched->takeNewSize() : window->size();
    return size && (size->width != screenSurface->w || size->height != screenSurface->h);
}

bool Presenter::followScreen()
{
    if (window || ownWindow || !x || !desktop || !screenSurface)
        return false;
    const WindowSize now = x->screenSize();
    if (now.width != desktop->width || now.height != desktop->height) {
        desktop = now;
        return true;
    }
    if (ownCanvas) {
        // The boxes may all move: black where the scene was.
        if (!put)
            SDL_FillRect(screenSurface, nullptr, SDL_MapRGB(screenSurface->format, 0, 0, 0));
        dropImageCanvas();
        fitToTarget();
    }
    return false;
}

bool Presenter::beginFrame()
{
    return !windowResized() || setVideoMode();
}

// What the frame is put into for the box of `placement`: its image of the
// put, or the screen (locked by the caller).
ScreenPixels Presenter::target(size_t placement) const
{
    if (put)
        return put->pixels(placement);
    return {static_cast<Uint8*>(screenSurface->pixels), screenSurface->pitch, screenSurface->format->BytesPerPixel};
}

void Presenter::drawAndPut(const DrawFrame& draw)
{
    for (std::vector<Box>& written : bands)
        written.clear();
    if (comparing) {
        draw(ownCanvas, 0);
        const CanvasPixels canvas{static_cast<const Uint8*>(ownCanvas->pixels), ownCanvas->pitch, ownCanvas->w,
                                  ownCanvas->h};
        for (size_t i = 0; i < placements.size(); ++i)
            putCanvas(canvas, target(i), placements[i], *convert, shownPixels(), &bands[i]);
        canvasShown();
        return;
    }
    // Each strip is put while it is still in the caches, and the next is
    // drawn over it: no canvas of the whole frame goes to memory and back.
    for (int top = 0; top < screenHeight; top += stripRows) {
        const int rows = std::min(stripRows, screenHeight - top);
        SDL_Rect strip = {0, 0, Uint16(screenWidth), Uint16(rows)};
        SDL_SetClipRect(stripCanvas, &strip);
        draw(stripCanvas, top);
        const CanvasPixels canvas{static_cast<const Uint8*>(stripCanvas->pixels), stripCanvas->pitch, screenWidth,
                                  rows, top};
        for (size_t i = 0; i < placements.size(); ++i)
            putCanvas(canvas, target(i), placements[i], *convert, nullptr, &bands[i]);
    }
    SDL_SetClipRect(stripCanvas, nullptr);
}

void Presenter::present(const DrawFrame& draw)
{
    if (watched && watched->takeExposure())
        putEverything = true;
    if (put) {
        presentByOwnPut(draw);
        return;
    }
    if (!ownCanvas) {
        draw(screenSurface, 0);
    } else if (!(SDL_MUSTLOCK(screenSurface) && SDL_LockSurface(screenSurface) < 0)) {
        drawAndPut(draw);
        if (SDL_MUSTLOCK(screenSurface))
            SDL_UnlockSurface(screenSurface);
    }
    // The display's copy follows the area put, and about half of the scene
    // stays the same from frame to frame: only the bands written go, but
    // all of the screen after a mode change (the black around the box too).
    // sdl12-compat presents its whole window at each update anyway, and may
    // leave an update of a few rectangles unshown until the next one.
    if (!ownCanvas || putEverything || compatLayer || (screenSurface->flags & SDL_DOUBLEBUF)) {
        SDL_Flip(screenSurface);
        putEverything = false;
        return;
    }
    rects.clear();
    for (const std::vector<Box>& written : bands)
        for (const Box& band : written)
            rects.push_back({Sint16(band.x), Sint16(band.y), Uint16(band.width), Uint16(band.height)});
    // Called with no rectangle too: the frame still ends here.
    SDL_UpdateRects(screenSurface, int(rects.size()), rects.data());
}

// The frame goes straight to the library's window; the library's screen is
// left as it is, and the library is never asked to show it.
void Presenter::presentByOwnPut(const DrawFrame& draw)
{
    if (put->windowLost())
        putEverything = true;
    const WindowSize now = put->windowSize();
    if (now.width != fittedTo.width || now.height != fittedTo.height) {
        // The image goes with its old size: the frame is drawn on the
        // program's own canvas and put whole.
        dropImageCanvas();
        fitToTarget();
        if (!put) {
            present(draw); // no image of the new size: the library's way
            return;
        }
    }
    if (imageCanvas) {
        draw(imageCanvas, 0);
        bands.assign(1, {Box{0, 0, screenWidth, screenHeight}});
    } else {
        drawAndPut(draw);
    }
    if (putEverything)
        put->putAll();
    else
        put->put(bands);
    putEverything = false;
}
