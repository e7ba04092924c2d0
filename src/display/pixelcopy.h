#pragma once

// Putting the 16-bit (5-6-5) canvas on a screen of another size or format:
// scaled into its placement's box (placement.h) and converted
// (pixelconvert.h), row by row. On plain pointers and pitches, so it can be
// tried on any memory without a display.

#include "base/rowpieces.h"
#include "display/pixelconvert.h"
#include "display/placement.h"

#include <SDL.h>

#include <vector>

// The canvas's pixels: `width` x `height` 16-bit values, rows `pitch` bytes
// apart; canvas rows `firstRow` on, where they are a strip of the canvas.
// With `changed` (for each canvas row, its pieces: rowpieces.h), only the
// pieces it marks are put: the screen still shows the others as they are.
// The canvas must then hold the frame's pixels in the pieces marked and in
// putReach pieces either side of each run of them, which the put may read
// to write whole lines of the screen.
// How many pieces beyond a run of marked ones putCanvas may read, for a
// screen of `bytesPerPixel`: a cache line's worth of the screen's pixels,
// which show no more canvas pixels than that where the box is scaled up.
constexpr int putReach(int bytesPerPixel)
{
    return (64 / bytesPerPixel + pieceColumns - 1) / pieceColumns;
}
struct CanvasPixels {
    const Uint8* pixels;
    int pitch;
    int width;
    int height;
    int firstRow = 0;
    const RowPieces* changed = nullptr;
};

// The screen's pixels, rows `pitch` bytes apart, 2, 3 or 4 bytes a pixel.
struct ScreenPixels {
    Uint8* pixels;
    int pitch;
    int bytesPerPixel;
};

// A converted canvas row, kept from one call to the next so that no call
// allocates: what scaling a row across a box is done from, in 2-byte values
// or in 4-byte ones (for 3- and 4-byte screens).
struct ConvertedRow {
    std::vector<Uint16> narrow;
    std::vector<Uint32> wide;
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
               const PixelConverter& convert, const Uint8* shown, std::vector<Box>* bands, ConvertedRow& row);
// The same with a row of its own.
void putCanvas(const CanvasPixels& canvas, const ScreenPixels& screen, const Placement& placement,
               const PixelConverter& convert, const Uint8* shown, std::vector<Box>* bands = nullptr);
