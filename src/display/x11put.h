#pragma once

// The frame put on the library's window by the program itself. sdl12-compat
// shows each flip through an SDL2 renderer, which makes two more passes over
// the whole window (into a texture, then into the window's buffer) before
// the server copies it: most of what a frame costs there. The classic
// library puts its screen from memory shared with the X server instead;
// this does the same for sdl12-compat: an image of the window's size in its
// own visual, in shared memory (MIT-SHM), into which the presenter converts
// the canvas, and of which it puts only the bands that changed.
//
// Part of the X module (see x11.h). The library's window
// is found through SDL_GetWMInfo; the puts go through a connection of the
// program's own, so the library's event handling never sees their replies.

#include "display/pixelcopy.h"
#include "display/videomode.h"

#include <SDL.h>

#include <memory>
#include <vector>

class WindowPut {
public:
    // The put onto the window the library shows its screen in, after
    // SDL_SetVideoMode; null where it cannot be done: no X window, no
    // MIT-SHM (a server on another machine), or a window whose pixels are
    // not 2, 3 or 4 bytes of true colour in the server's byte order. The
    // image starts black (and opaque).
    static std::unique_ptr<WindowPut> onLibrarysWindow();
    ~WindowPut();
    WindowPut(const WindowPut&) = delete;
    WindowPut& operator=(const WindowPut&) = delete;

    // The image's pixels and their format (the window's visual), for the
    // presenter's conversion.
    ScreenPixels pixels() const;
    const SDL_PixelFormat& format() const { return pixelFormat; }
    WindowSize size() const { return imageSize; }

    // Reads what the server told of the window since the last call: true
    // when what it shows was lost (exposed, resized, mapped again), so the
    // next put has to be of all of it. A new size makes a new image of that
    // size (black); size() tells it.
    bool windowLost();

    // Puts these rectangles of the image on the window and waits until the
    // server has read them, so the next frame can be written into the image.
    void put(const std::vector<Box>& bands);
    void putAll();

private:
    struct Connection;
    explicit WindowPut(std::unique_ptr<Connection> connection);
    bool makeImage(WindowSize size);
    void dropImage();

    std::unique_ptr<Connection> connection;
    SDL_PixelFormat pixelFormat{};
    WindowSize imageSize{0, 0};
};
