#pragma once

// The frame put on the library's window by the program itself. sdl12-compat
// shows each flip through an SDL2 renderer, which makes two more passes over
// the whole window (into a texture, then into the window's buffer) before
// the server copies it: most of what a frame costs there. The classic
// library puts its screen from memory shared with the X server, but an
// image of the whole window, of which the changed parts of rows cost the
// server about 1.7 times as much a pixel as whole rows (it copies whole
// rows of an image straight, and parts of them through a pixmap of their
// own). So the frames the presenter scales or converts, and on sdl12-compat
// all of them (outside the plain mode), go through an image of the scene's
// box alone (one for each monitor's box on several monitors), in the
// window's own visual, in shared memory (MIT-SHM): the presenter converts
// the canvas into each (or draws straight into an image of the canvas's
// size and format) and puts the whole rows that changed; the black around
// the boxes is filled by the server.
//
// Part of the X module (see x11.h). The library's window is found through
// SDL_GetWMInfo; the puts go through the program's own connection
// (x11connection.h), so the library's event handling never sees their
// replies. The images' memory is shared with the server alone
// (sharedmemory.h).

#include "display/pixelcopy.h"
#include "display/videomode.h"
#include "display/x11connection.h"

#include <SDL.h>

#include <memory>
#include <vector>

class WindowPut {
public:
    // The put onto the window the library shows its screen in, after
    // SDL_SetVideoMode; null where it cannot be done: no X window, no
    // memory the server can share with the program (a server on another
    // machine, or in another IPC namespace without MIT-SHM 1.2's memory
    // files), or a window whose pixels are
    // not 2, 3 or 4 bytes of true colour in the server's byte order. It has
    // no image until showIn().
    static std::unique_ptr<WindowPut> onLibrarysWindow(XConnection& connection);
    ~WindowPut();
    WindowPut(const WindowPut&) = delete;
    WindowPut& operator=(const WindowPut&) = delete;

    // The library's window, and its size as the server last told it.
    unsigned long windowId() const;
    WindowSize windowSize() const { return window; }

    // Makes an image (black, and opaque) for each of these boxes of the
    // window, in place of those before. False when the server or the
    // system refuses the memory; there is no image then.
    bool showIn(const std::vector<Box>& boxes);

    // The images, one for each box, in their order; the pixels of one, the
    // box's size, and their format (the window's visual), for the
    // presenter's conversion.
    size_t images() const;
    ScreenPixels pixels(size_t image) const;
    const SDL_PixelFormat& format() const { return pixelFormat; }

    // What the server told of the window since the last call, as of the
    // connection's last reading of its events: true
    // when what it shows was lost (exposed, resized, mapped again), so the
    // next put has to be of all of it. A new size is told by windowSize();
    // the image stays as it is until showIn().
    bool windowLost();

    // Puts these rectangles of each image (in the image's own coordinates;
    // one list for each image) on the window and waits until the server
    // has read them, so the next frame can be written into the images.
    // Waits even with none, so that each frame ends the same way.
    void put(const std::vector<std::vector<Box>>& bands);
    // The whole images, and black around them.
    void putAll();

private:
    struct Connection;
    struct Image;
    explicit WindowPut(std::unique_ptr<Connection> connection);
    void dropImages();

    std::unique_ptr<Connection> connection;
    SDL_PixelFormat pixelFormat{};
    WindowSize window{0, 0};
    std::vector<std::vector<Box>> wholeBands; // for putAll, kept from frame to frame
    // Frames still to be put whole: the library may draw its own screen
    // over the window once more after the server told of an exposure.
    int framesToPutWhole = 0;
};
