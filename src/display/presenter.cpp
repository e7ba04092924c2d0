#include "display/presenter.h"

#include "shell/log.h"
#include "scene/scene.h"
#include "display/sdlcompat.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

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

std::vector<int> nearestSources(int sourceSize, int targetSize)
{
    std::vector<int> sources(size_t(targetSize > 0 ? targetSize : 0));
    for (int i = 0; i < targetSize; ++i)
        sources[size_t(i)] = int((2 * long(i) + 1) * sourceSize / (2 * long(targetSize)));
    return sources;
}

namespace {

template <int bytes> void store(Uint8* at, Uint32 value);
template <> void store<2>(Uint8* at, Uint32 value)
{
    *reinterpret_cast<Uint16*>(at) = Uint16(value);
}
template <> void store<3>(Uint8* at, Uint32 value)
{
    const int first = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0 : 2;
    const int step = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 1 : -1;
    at[first] = Uint8(value);
    at[first + step] = Uint8(value >> 8);
    at[first + 2 * step] = Uint8(value >> 16);
}
template <> void store<4>(Uint8* at, Uint32 value)
{
    *reinterpret_cast<Uint32*>(at) = value;
}

// In blocks of a fixed size, which the compiler makes vector code of even
// at -O2, and the rest one by one.
template <typename Pixel>
void convertRow(const Uint16* __restrict source, Pixel* __restrict target, int count, const PixelConverter& convert)
{
    constexpr int block = 8;
    int x = 0;
    for (; x + block <= count; x += block)
        for (int k = 0; k < block; ++k)
            target[x + k] = Pixel(convert(source[x + k]));
    for (; x < count; ++x)
        target[x] = Pixel(convert(source[x]));
}

// Goes through the box's rows in runs that show the same canvas row, and
// writes the pieces of that row which changed since they were last shown.
template <int bytes>
void putRows(const SDL_Surface* canvas, SDL_Surface* screen, const Placement& placement,
             const PixelConverter& convert, std::vector<Uint16>* shown)
{
    using Pixel = std::conditional_t<bytes == 2, Uint16, Uint32>;
    const Box& box = placement.box;
    const int width = canvas->w;
    const int pieces = int(placement.pieceStarts.size()) - 1;
    const bool known = shown && shown->size() == size_t(width) * canvas->h;
    if (shown && !known)
        shown->assign(size_t(width) * canvas->h, 0);
    // Straight into the screen when the box is as wide as the canvas, else
    // into a row of its own that the box's columns are picked from.
    const bool direct = box.width == width && bytes != 3;
    std::vector<Uint32> converted(static_cast<size_t>(width));
    const Uint8* canvasPixels = static_cast<const Uint8*>(canvas->pixels);
    Uint8* boxTop = static_cast<Uint8*>(screen->pixels) + size_t(box.y) * screen->pitch + size_t(box.x) * bytes;

    for (int y = 0; y < box.height;) {
        const int sourceY = placement.rows[size_t(y)];
        int repeats = 1;
        while (y + repeats < box.height && placement.rows[size_t(y + repeats)] == sourceY)
            ++repeats;
        const Uint16* source = reinterpret_cast<const Uint16*>(canvasPixels + size_t(sourceY) * canvas->pitch);
        Uint16* before = shown ? shown->data() + size_t(sourceY) * width : nullptr;
        Uint8* target = boxTop + size_t(y) * screen->pitch;
        auto unchanged = [&](int piece) {
            const int from = piece * Placement::pieceWidth;
            if (from + Placement::pieceWidth <= width) // a whole piece: compared inline
                return std::memcmp(source + from, before + from, Placement::pieceWidth * 2) == 0;
            return std::memcmp(source + from, before + from, size_t(width - from) * 2) == 0;
        };
        for (int piece = 0; piece < pieces; ++piece) {
            if (known && unchanged(piece))
                continue;
            // A run of changed pieces, converted in one go.
            int end = piece + 1;
            while (end < pieces && !(known && unchanged(end)))
                ++end;
            const int from = piece * Placement::pieceWidth;
            const int count = std::min(end * Placement::pieceWidth, width) - from;
            const int left = placement.pieceStarts[size_t(piece)], right = placement.pieceStarts[size_t(end)];
            if (direct) {
                convertRow(source + from, reinterpret_cast<Pixel*>(target) + from, count, convert);
            } else if (left < right) {
                convertRow(source + from, converted.data() + from, count, convert);
                for (int x = left; x < right; ++x)
                    store<bytes>(target + size_t(x) * bytes, converted[size_t(placement.columns[size_t(x)])]);
            }
            for (int again = 1; again < repeats && left < right; ++again)
                std::memcpy(target + size_t(again) * screen->pitch + size_t(left) * bytes, target + size_t(left) * bytes,
                            size_t(right - left) * bytes);
            if (before)
                std::memcpy(before + from, source + from, size_t(count) * 2);
            piece = end; // unchanged, or past the last
        }
        y += repeats;
    }
}

// The screen is asked for its size through the library's own connection to
// the X server: the library reports no size changes of a window it did not
// make, in SDL 1.2 as in its SDL2-based stand-in.
bool xDisplayOf(SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return SDL_GetWMInfo(&info) > 0 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display;
}

} // namespace

PixelConverter::ChannelMove PixelConverter::move(Uint32 mask, int shift, int loss, int toShift, int toLoss)
{
    // Bit k of the channel's value lands on bit k + loss - toLoss of the
    // screen's channel; the lowest bits fall off when it has fewer.
    const int dropped = toLoss > loss ? toLoss - loss : 0;
    const Uint32 keep = mask & ~((Uint32(1) << (shift + dropped)) - 1);
    const int by = toShift - shift + loss - toLoss;
    return {keep, Uint32(by > 0 ? by : 0), Uint32(by < 0 ? -by : 0)};
}

PixelConverter::PixelConverter(const SDL_PixelFormat& canvas, const SDL_PixelFormat& screen)
    : red(move(canvas.Rmask, canvas.Rshift, canvas.Rloss, screen.Rshift, screen.Rloss)),
      green(move(canvas.Gmask, canvas.Gshift, canvas.Gloss, screen.Gshift, screen.Gloss)),
      blue(move(canvas.Bmask, canvas.Bshift, canvas.Bloss, screen.Bshift, screen.Bloss))
{
}

Placement placeCanvas(int canvasWidth, int canvasHeight, const Box& box)
{
    Placement placement{box, nearestSources(canvasWidth, box.width), nearestSources(canvasHeight, box.height), {}};
    for (int from = 0; from < canvasWidth; from += Placement::pieceWidth)
        placement.pieceStarts.push_back(
            int(std::lower_bound(placement.columns.begin(), placement.columns.end(), from) - placement.columns.begin()));
    placement.pieceStarts.push_back(box.width);
    return placement;
}

void putCanvas(const SDL_Surface* canvas, SDL_Surface* screen, const Placement& placement,
               const PixelConverter& convert, std::vector<Uint16>* shown)
{
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;
    switch (screen->format->BytesPerPixel) {
    case 2:
        putRows<2>(canvas, screen, placement, convert, shown);
        break;
    case 3:
        putRows<3>(canvas, screen, placement, convert, shown);
        break;
    case 4:
        putRows<4>(canvas, screen, placement, convert, shown);
        break;
    default:
        break;
    }
    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
}

// The window handed over in SDL_WINDOWID, and how to ask for its size.
class Presenter::EmbeddedWindow {
public:
    explicit EmbeddedWindow(const char* id) : window(Window(std::strtoul(id, nullptr, 0)))
    {
        if (!xDisplayOf(info))
            info.info.x11.display = nullptr;
    }

    // None when there is no X server to ask (the dummy driver) or it cannot tell.
    std::optional<WindowSize> size()
    {
        Display* display = info.info.x11.display;
        if (!display)
            return std::nullopt;
        Window root;
        int x, y;
        unsigned width = 0, height = 0, border, depth;
        if (info.info.x11.lock_func)
            info.info.x11.lock_func();
        const Status known = XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
        if (info.info.x11.unlock_func)
            info.info.x11.unlock_func();
        if (!known || width == 0 || height == 0)
            return std::nullopt;
        return WindowSize{int(width), int(height)};
    }

private:
    Window window;
    SDL_SysWMinfo info;
};

Presenter::Presenter() : display(displayFormatOf(*SDL_GetVideoInfo()->vfmt)), compatLayer(linkedToCompatLayer())
{
    const char* plainMode = std::getenv("FULLSCR_PLAIN_MODE");
    plain = plainMode && std::strcmp(plainMode, "1") == 0;
    // The library itself takes any value of SDL_WINDOWID as the window to draw in.
    if (const char* id = std::getenv("SDL_WINDOWID"); id && *id)
        window = std::make_unique<EmbeddedWindow>(id);
    // The desktop's size, as the library tells it before a mode is set; only
    // asked of sdl12-compat on X, where the full screen is a desktop-sized
    // window (its other drivers make up a size of their own).
    char driver[32] = "";
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (compatLayer && SDL_VideoDriverName(driver, sizeof driver) && std::strcmp(driver, "x11") == 0
        && info->current_w > 0 && info->current_h > 0)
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
    const Box& fitted = placement.box;
    trackChanges = long(fitted.width) * fitted.height * screenSurface->format->BytesPerPixel
                   > 3L * ownCanvas->h * ownCanvas->pitch;
    // Black around the scene; the frames only ever write inside the box.
    SDL_FillRect(screenSurface, nullptr, SDL_MapRGB(screenSurface->format, 0, 0, 0));
    const Box& box = placement.box;
    logLine(stdout, "[DEBUG] Showing the scene at %dx%d+%d+%d on a %dx%dx%d screen\n", box.width, box.height, box.x,
            box.y, screenSurface->w, screenSurface->h, screenSurface->format->BitsPerPixel);
    return true;
}

bool Presenter::windowResized()
{
    if (!window || request.presentation != Presentation::fitted || !screenSurface)
        return false;
    const std::optional<WindowSize> size = window->size();
    return size && (size->width != screenSurface->w || size->height != screenSurface->h);
}

void Presenter::present()
{
    if (ownCanvas)
        putCanvas(ownCanvas, screenSurface, placement, *convert, trackChanges ? &shown : nullptr);
    SDL_Flip(screenSurface);
}
