#pragma once

// Putting the 16-bit (5-6-5) canvas on a screen of another size or format:
// where each canvas pixel lands, the conversion of its value, and the copy
// row by row. On plain pointers and pitches, so it can be tried on any
// memory without a display.

#include "display/columnshuffle.h"
#include "display/videomode.h"

#include <SDL.h>

#include <vector>

// For each of `targetSize` pixels in a row (or column), the nearest of
// `sourceSize` source pixels: the one under the target pixel's centre.
std::vector<int> nearestSources(int sourceSize, int targetSize);

// How the canvas lands on the screen: its box, the canvas column and row
// each of the box's columns and rows shows, and for each piece of
// `pieceWidth` canvas columns the first box column that shows it (one more
// entry at the end: the box's width).
//
// Scaled up, the box's columns follow a fixed pattern that a vector
// shuffle repeats: for each block of 16 bytes of a box row (8 pixels of 2
// bytes, or 4 of 4) the shuffle that picks them from the 16 bytes of
// converted canvas pixels starting at the block's first column. Empty where
// that cannot be done (scaled down, or a processor without the shuffle).
struct Placement {
    static constexpr int pieceWidth = 16;
    static constexpr int blockBytes = shuffleBlockBytes;
    Box box;
    std::vector<int> columns;
    std::vector<int> rows;
    std::vector<int> pieceStarts;
    std::vector<Uint8> shuffles2; // blockBytes per block of 2-byte pixels
    std::vector<Uint8> shuffles4; // blockBytes per block of 4-byte pixels
    // Each band written spans the box's width: set where the box spans the
    // screen's, as the server copies whole rows of an image straight.
    bool wholeRows = false;
};
Placement placeCanvas(int canvasWidth, int canvasHeight, const Box& box);

// Turns canvas pixels into screen pixel values the way the library converts
// a 16-bit screen of its own: each channel widened by shifting (0x1F becomes
// 0xF8), then cut to the screen's channel size. That puts every kept source
// bit at a fixed target bit, so each channel is one mask and one shift,
// worked out once from the two formats: a few operations per pixel that the
// compiler turns into vector code, where a lookup table of every pixel value
// would cost a memory access per pixel. The moves come from the masks alone:
// the classic library tells a 10-bit channel's loss (8 - 10) as 254. A
// screen with an alpha channel (a 32-bit ARGB window) gets it opaque, or a
// compositor would show nothing of the window.
class PixelConverter {
public:
    PixelConverter(const SDL_PixelFormat& canvas, const SDL_PixelFormat& screen);
    Uint32 operator()(Uint32 pixel) const
    {
        return (((pixel & red.keep) << red.left) >> red.right) | (((pixel & green.keep) << green.left) >> green.right)
               | (((pixel & blue.keep) << blue.left) >> blue.right) | opaque;
    }

    // True for the screens most 24- and 32-bit displays have: 8-8-8 with
    // red at the top of 4 bytes (and alpha above it, or nothing), which
    // vector code converts eight pixels at a time.
    bool toXrgb8888() const { return xrgb8888; }

private:
    struct ChannelMove {
        Uint32 keep; // the canvas bits that reach the screen
        Uint32 left; // one of the two shifts is 0
        Uint32 right;
    };
    static ChannelMove move(Uint32 mask, Uint32 toMask);

    ChannelMove red, green, blue;
    Uint32 opaque; // the screen's alpha bits, all set
    bool xrgb8888;
};

// The canvas's pixels: `width` x `height` 16-bit values, rows `pitch` bytes
// apart; canvas rows `firstRow` on, where they are a strip of the canvas.
struct CanvasPixels {
    const Uint8* pixels;
    int pitch;
    int width;
    int height;
    int firstRow = 0;
};

// The screen's pixels, rows `pitch` bytes apart, 2, 3 or 4 bytes a pixel.
struct ScreenPixels {
    Uint8* pixels;
    int pitch;
    int bytesPerPixel;
};

// Puts the canvas (or its strip: the box rows that show the canvas rows
// held) into the placement's box of the screen, scaled by nearest neighbour
// and converted; pixels outside the box are left alone, and so is a screen
// of another pixel size. With `shown`, the pixels of the canvas as it was
// last put on this screen (the same rows, size and pitch), only the pieces
// of canvas rows that differ from it are written, as the screen still shows
// the rest. Without (null: not known), everything is written. With `bands`,
// it adds the rectangles of the screen that were written (a few bands of
// whole rows or less, in screen coordinates, top to bottom; joined to the
// last band there when they continue it): what has to go to the display.
void putCanvas(const CanvasPixels& canvas, const ScreenPixels& screen, const Placement& placement,
               const PixelConverter& convert, const Uint8* shown, std::vector<Box>* bands = nullptr);

// Whether comparing each frame with the canvas last shown saves more than
// it costs. The compare reads both canvases, 4 bytes for each canvas pixel,
// and has the frame drawn whole, out of the caches; it saves the writes of
// the pieces that did not change, about half of them, into `bytesPerPixel`
// bytes for each box pixel, and the server's copy of the rows that did not
// change at all. Rows written whole go around the caches, at less cost than
// the pieces. That pays where the box is scaled up to at least 16 bytes of
// screen for each canvas pixel (a 1600 x 1200 box of 32-bit pixels);
// below that, writing every row costs less.
bool worthComparing(const Placement& placement, int canvasPixels, int bytesPerPixel);
