#include "presenter.h"

#include "log.h"
#include "scene.h"

#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

DisplayFormat displayFormatOf(const SDL_PixelFormat& format)
{
    return {format.BitsPerPixel, format.Rmask, format.Gmask, format.Bmask, format.palette != nullptr};
}

VideoModeRequest chooseVideoMode(const DisplayFormat& display, std::optional<WindowSize> window, bool plain)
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
    if (!trueColour || display.bitsPerPixel == 16)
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

// One pixel value of the canvas as the screen stores it, channel by channel.
Uint32 convertPixel(Uint32 pixel, const SDL_PixelFormat& from, const SDL_PixelFormat& to)
{
    auto channel = [pixel](Uint32 fromMask, int fromShift, int fromLoss, int toShift, int toLoss) {
        const Uint32 widened = ((pixel & fromMask) >> fromShift) << fromLoss; // 0x1F -> 0xF8
        return (widened >> toLoss) << toShift;
    };
    return channel(from.Rmask, from.Rshift, from.Rloss, to.Rshift, to.Rloss)
           | channel(from.Gmask, from.Gshift, from.Gloss, to.Gshift, to.Gloss)
           | channel(from.Bmask, from.Bshift, from.Bloss, to.Bshift, to.Bloss);
}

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

// Rows whose source row is the one above's are copied from the row above,
// so scaling up converts each source row once.
template <int bytes>
void putRows(const SDL_Surface* canvas, SDL_Surface* screen, const Box& box, const std::vector<int>& columns,
             const std::vector<int>& rows, const PixelConverter& convert)
{
    const Uint8* canvasPixels = static_cast<const Uint8*>(canvas->pixels);
    Uint8* target = static_cast<Uint8*>(screen->pixels) + size_t(box.y) * screen->pitch + size_t(box.x) * bytes;
    const size_t rowBytes = size_t(box.width) * bytes;
    const bool sameWidth = box.width == canvas->w;
    for (int y = 0; y < box.height; ++y, target += screen->pitch) {
        if (y > 0 && rows[size_t(y)] == rows[size_t(y) - 1]) {
            std::memcpy(target, target - screen->pitch, rowBytes);
            continue;
        }
        const Uint16* source = reinterpret_cast<const Uint16*>(canvasPixels + size_t(rows[size_t(y)]) * canvas->pitch);
        if (sameWidth)
            for (int x = 0; x < box.width; ++x)
                store<bytes>(target + size_t(x) * bytes, convert(source[x]));
        else
            for (int x = 0; x < box.width; ++x)
                store<bytes>(target + size_t(x) * bytes, convert(source[columns[size_t(x)]]));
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

PixelConverter::PixelConverter(const SDL_PixelFormat& canvas, const SDL_PixelFormat& screen)
{
    for (Uint32 byte = 0; byte < 256; ++byte) {
        fromLowByte[byte] = convertPixel(byte, canvas, screen);
        fromHighByte[byte] = convertPixel(byte << 8, canvas, screen);
    }
}

void putCanvas(const SDL_Surface* canvas, SDL_Surface* screen, const Box& box, const std::vector<int>& columns,
               const std::vector<int>& rows, const PixelConverter& convert)
{
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;
    switch (screen->format->BytesPerPixel) {
    case 2:
        putRows<2>(canvas, screen, box, columns, rows, convert);
        break;
    case 3:
        putRows<3>(canvas, screen, box, columns, rows, convert);
        break;
    case 4:
        putRows<4>(canvas, screen, box, columns, rows, convert);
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

Presenter::Presenter()
    : display(displayFormatOf(*SDL_GetVideoInfo()->vfmt))
{
    const char* plainMode = std::getenv("FULLSCR_PLAIN_MODE");
    plain = plainMode && std::strcmp(plainMode, "1") == 0;
    // The library itself takes any value of SDL_WINDOWID as the window to draw in.
    if (const char* id = std::getenv("SDL_WINDOWID"); id && *id)
        window = std::make_unique<EmbeddedWindow>(id);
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
    request = chooseVideoMode(display, size, plain);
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
    box = fitScene({screenSurface->w, screenSurface->h});
    columns = nearestSources(screenWidth, box.width);
    rows = nearestSources(screenHeight, box.height);
    convert.emplace(*ownCanvas->format, *screenSurface->format);
    // Black around the scene; the frames only ever write inside the box.
    SDL_FillRect(screenSurface, nullptr, SDL_MapRGB(screenSurface->format, 0, 0, 0));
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
        putCanvas(ownCanvas, screenSurface, box, columns, rows, *convert);
    SDL_Flip(screenSurface);
}
