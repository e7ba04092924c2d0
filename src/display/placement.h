#pragma once

// Where the 800 x 600 canvas lands in a box of the screen: for each of the
// box's columns and rows the canvas column and row it shows (nearest
// neighbour), and the shuffles that widen a converted canvas row into the
// box's columns a block at a time. Plain numbers, worked out once for each
// fit of the scene.

#include "base/rowpieces.h"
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
// that cannot be done (scaled down, or a path without the shuffle).
struct Placement {
    static constexpr int pieceWidth = pieceColumns; // the pieces a frame's damage is told in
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
    // The processor's instructions the copy uses: the fastest it has,
    // unless a test asks for a slower one to compare with.
    VectorPath vectors = VectorPath::scalar;
};
Placement placeCanvas(int canvasWidth, int canvasHeight, const Box& box, VectorPath vectors = fastestVectorPath());

// Whether comparing each frame with the canvas last shown saves more than
// it costs. The compare reads both canvases, 4 bytes for each canvas pixel,
// and has the frame drawn whole, out of the caches; it saves the writes of
// the pieces that did not change, about half of them, into `bytesPerPixel`
// bytes for each box pixel, and the server's copy of the rows that did not
// change at all. Rows written whole go around the caches, at less cost than
// the pieces. That pays where the box is scaled up to at least 16 bytes of
// screen for each canvas pixel (a 1600 x 1200 box of 32-bit pixels);
// below that, writing every row costs less.
bool worthComparing(const Box& box, int canvasPixels, int bytesPerPixel);
