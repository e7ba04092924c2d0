#pragma once

// The presentation step between drawing and the display. The scene is drawn
// into an 800 x 600 canvas of 16 bits per pixel (5-6-5), in the scene's own
// coordinates; the presenter sets the video mode videomode.h chooses for the
// display and puts the canvas on it at each frame (pixelcopy.h), or has the
// scene drawn straight into the screen where that shows the same. In a
// window handed over through SDL_WINDOWID it follows the window's size.
// Where it scales or converts the frames, and on sdl12-compat always, it
// puts them on the library's window itself where it can (x11put.h): the
// scene's box alone, of which the server copies whole rows at least cost,
// where SDL2's presenting would cost more than the rest of the frame. Only
// the presenter knows the display's size and format.

#include "display/pixelcopy.h"
#include "display/videomode.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EmbeddedWindow;
class WatchedWindow;
class XConnection;
class WindowPut;
struct RunSettings;

class Presenter {
public:
    // Reads the display's format: after SDL_Init (with the chosen driver
    // noted in `settings`), before any video mode is set. `watched` is the
    // screensaver's window as start-up looked at it, or null: it tells when
    // the window has to be drawn whole again, and its new sizes. `x` is the
    // program's own connection to the X server, or null (no X): the
    // program's own put goes through it.
    Presenter(const RunSettings& settings, WatchedWindow* watched, XConnection* x);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Sets the video mode, again after a resize. False when the library
    // refuses it (or there is no memory for the canvas); SDL_GetError says why.
    bool setVideoMode();

    // Starts a frame: in a window, the screensaver's or its own, sets the
    // mode again when the window's size has changed. False when it could
    // not be set again (SDL_GetError says why).
    bool beginFrame();

    // In a window of its own: the size the library told in a resize event,
    // for the next mode, in the grace period too.
    void ownWindowResized(int width, int height);

    // Full screen on X, after the screen changed (its size, or its
    // monitors): true when its size did, and the mode is to be set again at
    // the new size; else the scene is fitted to the monitors anew.
    bool followScreen();

    // Draws the frame onto a canvas in the scene's coordinates: the whole
    // scene (`sceneTop` 0), or a strip of it, whose first row shows scene row
    // `sceneTop` (drawn within the canvas's clip rectangle). A frame may be
    // drawn in many strips, which must make one picture.
    using DrawFrame = std::function<void(SDL_Surface* canvas, int sceneTop)>;

    // Has the frame drawn, puts it on the screen and what changed of it on
    // the display (all of it after a mode change, or when the window was
    // uncovered).
    void present(const DrawFrame& draw);

    SDL_Surface* screen() const { return screenSurface; }
    // The format images are converted for, so they draw onto the canvas as
    // they would onto a 16-bit screen.
    const SDL_PixelFormat* canvasFormat() const { return (ownCanvas ? ownCanvas : screenSurface)->format; }

private:
    // Rows of the scene in a strip drawn and put at a time: few enough for
    // the strip to stay in the processor's first cache.
    static constexpr int stripRows = 30;

    bool windowResized();
    // Fits the scene to what the frames are put on (the put's image, or
    // the screen), which then gets all of the next frame.
    void fitToTarget();
    void presentByOwnPut(const DrawFrame& draw);
    std::vector<Box> monitorsInWindow() const;
    ScreenPixels target(size_t placement) const;
    // Draws the frame on the program's own canvas and puts it into each
    // box: whole, where it is compared with the one shown, else strip by
    // strip.
    void drawAndPut(const DrawFrame& draw);
    bool canDrawInto(const WindowPut& onto) const;
    const Uint8* shownPixels() const;
    void canvasShown();
    void dropImageCanvas();

    DisplayFormat display;
    bool compatLayer;
    std::optional<WindowSize> desktop; // on X
    bool plain;
    std::unique_ptr<EmbeddedWindow> window; // null outside the screensaver mode
    std::optional<WindowSize> ownWindow;     // a window of the program's own, of this size
    WatchedWindow* watched;
    XConnection* x;
    std::unique_ptr<WindowPut> put;         // null where the library puts the frames

    VideoModeRequest request{};
    SDL_Surface* screenSurface = nullptr;
    // The scene is drawn (800 x 600 at 16 bits per pixel) on the screen
    // itself on the direct path; on the put's image, where it has the
    // canvas's size and format; else on the program's own canvas, or strip
    // by strip where frames are not compared.
    SDL_Surface* ownCanvas = nullptr; // null on the direct path; drawn on in this frame
    SDL_Surface* imageCanvas = nullptr; // the put's image itself, where it is drawn into
    SDL_Surface* stripCanvas = nullptr; // stripRows rows
    WindowSize fittedTo{0, 0}; // the size of what the scene was fitted to
    // One for each box the scene goes in: one, or one for each monitor.
    std::vector<Placement> placements;
    std::optional<PixelConverter> convert;
    // The canvas put last, while the next is drawn on the other: what the
    // screen shows, unless a mode change or a new fit made it unknown. Each
    // frame is compared with it where that saves more than it costs.
    SDL_Surface* lastCanvas = nullptr;
    bool lastKnown = false;
    bool comparing = false;
    bool putEverything = true; // the next frame goes to the display whole
    std::vector<std::vector<Box>> bands; // for each placement, written in this frame
    std::vector<SDL_Rect> rects;
};
