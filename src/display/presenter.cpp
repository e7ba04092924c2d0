#include "display/presenter.h"

#include "display/frametargets.h"
#include "display/windowcheck.h"
#include "display/x11.h"
#include "display/x11put.h"
#include "display/x11window.h"
#include "base/screenmode.h"
#include "base/log.h"
#include "base/settings.h"

#include <cstdio>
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

Presenter::~Presenter() = default;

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
    path.reset();
    target.reset();
    put.reset(); // the library may make its window anew
    // The program's own put wherever it scales or converts the frames, and
    // on sdl12-compat always. A screen drawn into directly on the classic
    // library goes to the display from the library's own image, the whole
    // rows a frame changed, which costs the server no more. The plain mode
    // is the library's own presenting, to compare with.
    const bool programPuts = x && !plain && (compatLayer || request.presentation != Presentation::direct);
    // In a window handed over, the library's screen is then never shown:
    // one of the window's size would only hold memory (31.6 MiB at 3840 x
    // 2160), and neither library resizes a window it was handed.
    if (!openLibraryScreen(programPuts && window))
        return false;
    if (programPuts)
        put = WindowPut::onLibrarysWindow(*x);
    if (!put && screenNeverShown && !openLibraryScreen(false))
        return false;
    return fitToTarget();
}

// The library's screen, of the mode's size or, where it is never shown, of
// the least size.
bool Presenter::openLibraryScreen(bool neverShown)
{
    screenNeverShown = neverShown;
    screenSurface = SDL_SetVideoMode(neverShown ? 1 : request.width, neverShown ? 1 : request.height,
                                     request.bitsPerPixel, librarysFlags());
    return screenSurface != nullptr;
}

WindowSize Presenter::screenSize() const
{
    return screenNeverShown ? WindowSize{request.width, request.height} : WindowSize{screenSurface->w, screenSurface->h};
}

bool Presenter::fullScreen() const
{
    return (request.flags & SDL_FULLSCREEN) != 0;
}

// sdl12-compat makes a full screen an SDL2 one, and SDL2's X driver, as it
// shows the window, waits a tenth of a second for a window manager to
// answer its request for the full-screen state (and as long again when the
// window goes at the end). With none running nothing answers, and the
// first frame comes that much later. There a full screen is only a window
// over the whole screen, which a frameless one of the screen's size is
// too, placed over it by the program (see x11fullscreen.h).
Uint32 Presenter::librarysFlags() const
{
    const bool screensSize = desktop && request.width == desktop->width && request.height == desktop->height;
    if (!compatLayer || !fullScreen() || !screensSize || !x || windowManagerRuns(*x))
        return request.flags;
    return (request.flags & ~SDL_FULLSCREEN) | SDL_NOFRAME;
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

bool Presenter::fitToTarget()
{
    path.reset();
    target.reset();
    std::vector<Box> boxes;
    if (put) {
        boxes = fitSceneToMonitors(put->windowSize(), monitorsInWindow());
        if (!put->showIn(boxes)) {
            put.reset(); // no image: the library presents from here on, on its own screen
            if (screenNeverShown && !openLibraryScreen(false))
                return false;
        }
    }
    fittedTo = put ? put->windowSize() : WindowSize{screenSurface->w, screenSurface->h};
    // The library's 800 x 600 x 16 screen, drawn into.
    if (!put && request.presentation == Presentation::direct)
        return choosePathFor(std::make_unique<LibraryScreen>(
            screenSurface, std::vector<Box>{{0, 0, screenSurface->w, screenSurface->h}}, true, compatLayer || plain));
    if (!put) {
        boxes = fitSceneToMonitors(fittedTo, monitorsInWindow());
        // Black around the scene, where the boxes may have moved from; the
        // frames only ever write inside them. The library's screen is left
        // untouched where it is never shown.
        SDL_FillRect(screenSurface, nullptr, SDL_MapRGB(screenSurface->format, 0, 0, 0));
    }
    const int depth = put ? put->format().BitsPerPixel : screenSurface->format->BitsPerPixel;
    for (const Box& box : boxes)
        logLine(stdout, "[DEBUG] Showing the scene at %dx%d+%d+%d on a %dx%dx%d screen\n", box.width, box.height,
                box.x, box.y, fittedTo.width, fittedTo.height, depth);
    if (put)
        return choosePathFor(std::make_unique<ProgramsPut>(*put, boxes));
    return choosePathFor(std::make_unique<LibraryScreen>(screenSurface, boxes, false, compatLayer));
}

bool Presenter::choosePathFor(std::unique_ptr<FrameTarget> newTarget)
{
    target = std::move(newTarget);
    path = makeFramePath(choosePath(*target), *target);
    written.assign(target->boxes().size(), {});
    putEverything = true;
    if (!path)
        SDL_SetError("Out of memory for the canvas");
    return path != nullptr;
}

void Presenter::ownWindowResized(int width, int height)
{
    if (ownWindow && width > 0 && height > 0)
        ownWindow = WindowSize{width, height};
}

// In a window, whether its size differs from the screen's. The
// screensaver's window as the watched window's connection was last told,
// where it hears of the window's changes (a round trip each frame would
// wake the X server once more than the frame's put does), else asked of the
// server.
bool Presenter::windowResized()
{
    if (ownWindow && screenSurface)
        return ownWindow->width != screenSurface->w || ownWindow->height != screenSurface->h;
    if (!window || request.presentation != Presentation::fitted || !screenSurface)
        return false;
    const std::optional<WindowSize> size =
        watched && watched->tellsResizes() ? watched->takeNewSize() : window->size();
    return size && (size->width != screenSize().width || size->height != screenSize().height);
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
    // The boxes may all move. The library's own 800 x 600 screen has none.
    if (put || request.presentation != Presentation::direct)
        fitToTarget();
    return false;
}

void Presenter::releaseScreen()
{
    path.reset();
    target.reset();
    put.reset();
    screenSurface = nullptr;
}

bool Presenter::beginFrame()
{
    return !windowResized() || setVideoMode();
}

void Presenter::present(const DrawFrame& draw, const RowMask* changed)
{
    if (watched && watched->takeExposure())
        putEverything = true;
    if (put) {
        // The frame goes straight to the library's window; the library's
        // screen is left as it is, and the library is never asked to show it.
        if (put->windowLost())
            putEverything = true;
        const WindowSize now = put->windowSize();
        // The images go with their old size (or, where none can be made at
        // the new one, the library presents from here on).
        if (now.width != fittedTo.width || now.height != fittedTo.height)
            fitToTarget();
    }
    if (!path || !target->open())
        return;
    for (std::vector<Box>& bands : written)
        bands.clear();
    // All of a frame that goes whole is drawn (a new target is black), and
    // all of every frame where the library shows the screen from a buffer
    // of its own, which holds the frame before last.
    // The plain mode is the library's own way, whole frames.
    const bool drawAll = putEverything || plain || (!put && (screenSurface->flags & SDL_DOUBLEBUF));
    path->drawAndPut(draw, *target, written, drawAll ? nullptr : changed);
    target->show(written, putEverything);
    putEverything = false;
}
