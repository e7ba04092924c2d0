#pragma once

// The presentation step between drawing and the display. The scene is drawn
// into an 800 x 600 canvas of 16 bits per pixel (5-6-5), in the scene's own
// coordinates; the presenter sets the video mode videomode.h chooses for the
// display, describes what the frames then go to (frametargets.h) and lets
// the path chosen for it (framepath.h) draw and put each frame: straight
// into the screen where that shows the same, else scaled and converted. In
// a window handed over through SDL_WINDOWID it follows the window's size.
// Where it scales or converts the frames, and on sdl12-compat always, it
// puts them on the library's window itself where it can (x11put.h): the
// scene's box alone, of which the server copies whole rows at least cost,
// where SDL2's presenting would cost more than the rest of the frame. Only
// the presenter knows the display's size and format.

#include "display/framepath.h"
#include "display/videomode.h"

#include <SDL.h>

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

    // Lets go of the screen and of everything made for it, before the
    // library's video stops; setVideoMode makes them anew.
    void releaseScreen();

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

    // Has the frame drawn (see framepath.h), puts it on the screen and what
    // changed of it on the display (all of it after a mode change, or when
    // the window was uncovered). With `changed`, the rows of the scene that
    // the frame changed (framedamage.h): only those are drawn and put.
    void present(const DrawFrame& draw, const RowMask* changed = nullptr);

    SDL_Surface* screen() const { return screenSurface; }
    // The screen's size: the mode's, where the library's own screen is
    // smaller, as it is never shown.
    WindowSize screenSize() const;
    // Whether the mode set is a full screen, whatever the library was asked
    // for to show it (see librarysFlags).
    bool fullScreen() const;
    // The format images are converted for, so they draw onto the canvas as
    // they would onto a 16-bit screen.
    const SDL_PixelFormat* canvasFormat() const { return path ? path->canvasFormat() : screenSurface->format; }

private:
    bool windowResized();
    bool openLibraryScreen(bool neverShown);
    // The flags the library is asked for the mode with.
    Uint32 librarysFlags() const;
    // Fits the scene to what the frames are put on (the put's images, or
    // the screen), which then gets all of the next frame, and chooses the
    // frame's path for it. False when there is no memory for the path.
    bool fitToTarget();
    bool choosePathFor(std::unique_ptr<FrameTarget> newTarget);
    std::vector<Box> monitorsInWindow() const;

    DisplayFormat display;
    bool compatLayer;
    std::optional<WindowSize> desktop; // on X
    bool plain;
    std::unique_ptr<EmbeddedWindow> window; // null outside the screensaver mode
    std::optional<WindowSize> ownWindow;     // a window of the program's own, of this size
    WatchedWindow* watched;
    XConnection* x;

    VideoModeRequest request{};
    SDL_Surface* screenSurface = nullptr;
    bool screenNeverShown = false; // the library's screen is then of the least size
    std::unique_ptr<WindowPut> put; // null where the library puts the frames
    // What the frames go to, and their way there: made anew at each fit.
    std::unique_ptr<FrameTarget> target;
    std::unique_ptr<FramePath> path;
    WindowSize fittedTo{0, 0}; // the size of what the scene was fitted to
    bool putEverything = true; // the next frame goes to the display whole
    Bands written;
};
