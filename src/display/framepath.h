#pragma once

// The paths a frame takes from the scene's drawing to what the display
// shows, one part each. What the frames go to is a FrameTarget: the
// library's screen, or the images of the program's own put (frametargets.h),
// or plain memory in a test. At each mode set and each new fit the presenter
// describes it, choosePath picks the path for it, and the path owns what it
// draws on:
//  - drawn into the target: the scene drawn straight into the library's
//    screen, or into the put's image, where either has the canvas's size
//    and format; nothing to convert or compare (pathdrawninto.cpp);
//  - strip by strip: a strip of the canvas drawn and put into every box
//    while it is still in the caches (pathstrips.cpp);
//  - compared: the whole canvas drawn, and only the pieces that differ from
//    the canvas put last written (pathcompared.cpp).
// The last two scale and convert the canvas into each box (pixelcopy.h).
// Each is told which rows of the scene the frame changed, where that is
// known (framedamage.h), and leaves the rest of the target as it is.

#include "base/rowpieces.h"
#include "display/pixelcopy.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <vector>

// Draws the frame onto a canvas in the scene's coordinates: the whole
// scene (`sceneTop` 0), or a strip of it, whose first row shows scene row
// `sceneTop` (drawn within the canvas's clip rectangle). A frame may be
// drawn in many strips, which must make one picture.
using DrawFrame = std::function<void(SDL_Surface* canvas, int sceneTop)>;

// For each box of a target, the rectangles of it that a frame wrote.
using Bands = std::vector<std::vector<Box>>;

// For each row of the scene, the pieces of it to be drawn and put
// (rowpieces.h).
using RowMask = RowPieces;

// Calls `draw` with each rectangle of scene rows [top, bottom) that holds
// pieces `changed` marks, in the scene's coordinates: the rows in groups of
// at most `groupRows`, and in each group the runs of pieces any of its rows
// marks, those only a few pieces apart joined (a draw has a cost of its
// own), and `margin` pieces more on either side. Together they hold every
// piece marked, every piece between two of a row's a piece apart, and
// little more.
void forEachChangedRectangle(const RowMask& changed, int top, int bottom, int groupRows, int margin,
                             const std::function<void(const SDL_Rect&)>& draw);

class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    // Where the scene goes, one box for each monitor or one in all, each in
    // the coordinates of its pixels.
    virtual const std::vector<Box>& boxes() const = 0;
    // Whether each band written in a box is to span the box's width: where
    // the server copies whole rows of an image straight.
    virtual bool wholeRows(size_t box) const = 0;
    // The format of the pixels.
    virtual const SDL_PixelFormat& format() const = 0;
    // A surface of the canvas's size and format whose pixels are what the
    // target shows, to draw the scene on directly; null where there is none.
    virtual SDL_Surface* drawable() const = 0;
    // Makes the pixels writable for a frame; false when they cannot be (the
    // frame is left out).
    virtual bool open() = 0;
    // The pixels of one box's surroundings: the box lies at boxes()[box].
    virtual ScreenPixels pixels(size_t box) = 0;
    // Ends the frame: shows the bands written, or all of the target.
    virtual void show(const Bands& written, bool everything) = 0;
};

enum class PathKind { drawnInto, strips, compared };
// The path's name ("drawn into", "strips", "compared"), for tables and tests.
const char* nameOf(PathKind kind);

// The target's path: drawn into it where it can be; compared where every
// box is scaled up enough for the compare to pay (worthComparing); else
// strip by strip.
PathKind choosePath(const FrameTarget& target);

class FramePath {
public:
    virtual ~FramePath() = default;
    // The format the scene's images are converted for, so they draw onto
    // the path's canvas as they would onto a 16-bit screen.
    virtual const SDL_PixelFormat* canvasFormat() const = 0;
    // Has the frame drawn and puts it into each box of the opened target;
    // `written` (one list for each box, empty) gets what was written. With
    // `changed` (for each scene row), only the rows it marks need to be
    // drawn and put: the target shows the others as the last frame left
    // them. Null: all of them.
    virtual void drawAndPut(const DrawFrame& draw, FrameTarget& target, Bands& written,
                            const RowMask* changed = nullptr) = 0;
};

// The path of that kind for the target, with the vector code `vectors`
// (the fastest the processor has, unless a test asks for another); null
// when there is no memory for its canvases. The target stays as it is
// for the path's life: a new fit makes a new path.
std::unique_ptr<FramePath> makeFramePath(PathKind kind, const FrameTarget& target,
                                         VectorPath vectors = fastestVectorPath());
std::unique_ptr<FramePath> drawnIntoTarget(const FrameTarget& target);
std::unique_ptr<FramePath> stripByStrip(const FrameTarget& target, VectorPath vectors);
std::unique_ptr<FramePath> comparedFrames(const FrameTarget& target, VectorPath vectors);

// What the converting paths share: a canvas surface of the scene's width
// (`rows` rows, 5-6-5), freed as it goes; and the copy of a canvas into each
// box of a target.
struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using CanvasSurface = std::unique_ptr<SDL_Surface, SurfaceFree>;
CanvasSurface makeCanvas(int rows);

class CanvasCopy {
public:
    CanvasCopy(const FrameTarget& target, const SDL_PixelFormat& canvas, VectorPath vectors);
    // Puts the canvas (or its strip) into each box; with `shown`, only what
    // differs from it (see putCanvas); with the canvas's `changed`, only
    // the rows it marks.
    void put(const CanvasPixels& canvas, FrameTarget& target, const Uint8* shown, Bands& written);

private:
    std::vector<Placement> placements;
    PixelConverter convert;
    ConvertedRow row;
};
