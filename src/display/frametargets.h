#pragma once

// What the frames go to on a real display: the library's screen, which the
// library shows, or the images of the program's own put (x11put.h), which
// the program puts on the library's window itself. A test's target of
// plain memory stands in for either (see framepath.h).

#include "display/framepath.h"

#include <SDL.h>

#include <memory>
#include <vector>

class WindowPut;

// The library's screen: the scene in `boxes` of it (in its coordinates), or
// drawn straight into it where `drawnInto` (the screen is the canvas's size
// and format, or one the library converts itself). Shown by the library:
// the bands written, or the whole screen where the library shows it whole
// at each update anyway (`showsWhole`: sdl12-compat; a double-buffered
// screen).
class LibraryScreen : public FrameTarget {
public:
    LibraryScreen(SDL_Surface* screen, std::vector<Box> boxes, bool drawnInto, bool showsWhole);

    const std::vector<Box>& boxes() const override { return where; }
    bool wholeRows(size_t box) const override { return where[box].width == screen->w; }
    const SDL_PixelFormat& format() const override { return *screen->format; }
    SDL_Surface* drawable() const override { return drawnInto ? screen : nullptr; }
    bool open() override;
    ScreenPixels pixels(size_t box) override;
    void show(const Bands& written, bool everything) override;

private:
    SDL_Surface* screen;
    std::vector<Box> where;
    bool drawnInto;
    bool showsWhole;
    bool locked = false;
    std::vector<SDL_Rect> rects;
};

// The put's images, made for `shownIn` (the boxes of its window, see
// WindowPut::showIn), which the boxes fill; drawn into straight where there
// is one image of the canvas's size and format.
class ProgramsPut : public FrameTarget {
public:
    ProgramsPut(WindowPut& put, const std::vector<Box>& shownIn);

    const std::vector<Box>& boxes() const override { return imageBoxes; }
    bool wholeRows(size_t) const override { return true; }
    const SDL_PixelFormat& format() const override;
    SDL_Surface* drawable() const override { return imageCanvas.get(); }
    bool open() override { return true; }
    ScreenPixels pixels(size_t box) override;
    void show(const Bands& written, bool everything) override;

private:
    WindowPut& put;
    std::vector<Box> imageBoxes;
    CanvasSurface imageCanvas; // its pixels are the image's
};
