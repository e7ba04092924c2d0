#pragma once

// The presentation step between drawing and the display. The scene is drawn
// into an 800 x 600 canvas of 16 bits per pixel (5-6-5), in the scene's own
// coordinates; the presenter picks the video mode for the display and puts
// the canvas on it at each frame:
//  - on a display whose own format is 5-6-5, 15-bit, or not true colour at
//    all (palettes, the dummy driver), and full screen on sdl12-compat, the
//    canvas is the screen of the 800 x 600 x 16 full-screen mode itself:
//    nothing is copied;
//  - on another true-colour display (8-8-8 in 24 or 32 bits), full screen at
//    the display's own depth, the canvas converted in one pass to exactly
//    what the library's own 16-bit emulation would show;
//  - full screen on sdl12-compat with X, on a desktop of another size than
//    800 x 600, a full-screen mode of the desktop's size, the canvas scaled
//    to fit as in a window;
//  - in a window handed over through SDL_WINDOWID (the screensaver mode), a
//    mode of the window's own size, the canvas scaled to the largest 4:3 box
//    that fits, centred on black, following the window's size.
// Only the presenter knows the display's size and format.

#include <SDL.h>

#include <memory>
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
    fitted,    // an embedded window's size; the canvas scaled to fit and converted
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
// converts full screens itself, and `compatDesktop` is the desktop's size it
// tells on X (none elsewhere).
VideoModeRequest chooseVideoMode(const DisplayFormat& display, std::optional<WindowSize> window, bool plain,
                                 bool compatLayer, std::optional<WindowSize> compatDesktop);

// Where the scene goes in a window: the largest box of the scene's shape
// that fits, centred (sizes and offsets rounded down).
struct Box {
    int x;
    int y;
    int width;
    int height;
};
Box fitScene(WindowSize window);

// For each of `targetSize` pixels in a row (or column), the nearest of
// `sourceSize` source pixels: the one under the target pixel's centre.
std::vector<int> nearestSources(int sourceSize, int targetSize);

// How the canvas lands on the screen: its box, the canvas column and row
// each of the box's columns and rows shows, and for each piece of
// `pieceWidth` canvas columns the first box column that shows it (one more
// entry at the end: the box's width).
struct Placement {
    static constexpr int pieceWidth = 16;
    Box box;
    std::vector<int> columns;
    std::vector<int> rows;
    std::vector<int> pieceStarts;
};
Placement placeCanvas(int canvasWidth, int canvasHeight, const Box& box);

// Turns canvas pixels into screen pixel values the way the library converts
// a 16-bit screen of its own: each channel widened by shifting (0x1F becomes
// 0xF8), then cut to the screen's channel size. That puts every kept source
// bit at a fixed target bit, so each channel is one mask and one shift,
// worked out once from the two formats: a few operations per pixel that the
// compiler turns into vector code, where a lookup table of every pixel value
// would cost a memory access per pixel.
class PixelConverter {
public:
    PixelConverter(const SDL_PixelFormat& canvas, const SDL_PixelFormat& screen);
    Uint32 operator()(Uint32 pixel) const
    {
        return (((pixel & red.keep) << red.left) >> red.right) | (((pixel & green.keep) << green.left) >> green.right)
               | (((pixel & blue.keep) << blue.left) >> blue.right);
    }

private:
    struct ChannelMove {
        Uint32 keep; // the canvas bits that reach the screen
        Uint32 left; // one of the two shifts is 0
        Uint32 right;
    };
    static ChannelMove move(Uint32 mask, int shift, int loss, int toShift, int toLoss);

    ChannelMove red, green, blue;
};

// Puts the canvas into the placement's box of the screen, scaled by nearest
// neighbour and converted; pixels outside the box are left alone. Screens
// of 2, 3 or 4 bytes per pixel. With `shown`, the canvas as it was last put
// on this screen (or empty: not known), only the pieces of canvas rows that
// differ from it are written, as the screen still shows the rest; afterwards
// it holds the canvas. Without, everything is written.
void putCanvas(const SDL_Surface* canvas, SDL_Surface* screen, const Placement& placement,
               const PixelConverter& convert, std::vector<Uint16>* shown);

class Presenter {
public:
    // Reads the display's format, and in the screensaver mode which window
    // to draw in: after SDL_Init, before any video mode is set. With
    // FULLSCR_PLAIN_MODE=1 in the environment it keeps the 800 x 600 x 16
    // full-screen mode and direct drawing on every display, as a reference
    // for comparisons and measurements.
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Sets the video mode, again after a resize. False when the library
    // refuses it (or there is no memory for the canvas); SDL_GetError says why.
    bool setVideoMode();

    // In the screensaver mode, asks the X server whether the window's size
    // differs from the screen's; the caller then sets the mode again.
    bool windowResized();

    SDL_Surface* screen() const { return screenSurface; }
    // Where the scene is drawn: 800 x 600 at 16 bits per pixel. The screen
    // itself on the direct path, so it changes with each mode.
    SDL_Surface* canvas() const { return ownCanvas ? ownCanvas : screenSurface; }
    // The format images are converted for, so they draw onto the canvas as
    // they would onto a 16-bit screen.
    const SDL_PixelFormat* canvasFormat() const { return canvas()->format; }

    // Puts the canvas on the display and flips.
    void present();

private:
    class EmbeddedWindow;

    DisplayFormat display;
    bool compatLayer;
    std::optional<WindowSize> compatDesktop;
    bool plain;
    std::unique_ptr<EmbeddedWindow> window; // null unless SDL_WINDOWID is set

    VideoModeRequest request{};
    SDL_Surface* screenSurface = nullptr;
    SDL_Surface* ownCanvas = nullptr; // null on the direct path
    Placement placement;
    std::optional<PixelConverter> convert;
    bool trackChanges = false;
    std::vector<Uint16> shown; // the canvas as the screen shows it; empty after a mode change
};
