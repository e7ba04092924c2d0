/*
 * Fills the index tables that putRows scales by, so the divisions are done here and not for each
 * pixel drawn.
 */
#include "display/placement.h"

#include <algorithm>

std::vector<int> nearestSources(int sourceSize, int targetSize)
{
    std::vector<int> sources(size_t(targetSize > 0 ? targetSize : 0));
    // Doubled coordinates reach the pixel's centre in integers: 3 sources into 2 targets give 3/4
    // = 0 and 9/4 = 2.
    for (int i = 0; i < targetSize; ++i)
        sources[size_t(i)] = int((2 * long(i) + 1) * sourceSize / (2 * long(targetSize)));
    return sources;
}

Placement placeCanvas(int canvasWidth, int canvasHeight, const Box& box, VectorPath vectors)
{
    Placement placement{box, nearestSources(canvasWidth, box.width), nearestSources(canvasHeight, box.height), {}, {}, {},
                        false, vectors};
    // The columns never decrease, so a binary search works; a piece that no column shows gets the
    // next entry's value, an empty span.
    for (int from = 0; from < canvasWidth; from += Placement::pieceWidth)
        placement.pieceStarts.push_back(
            int(std::lower_bound(placement.columns.begin(), placement.columns.end(), from) - placement.columns.begin()));
    placement.pieceStarts.push_back(box.width);
    if (box.width >= canvasWidth && vectors >= VectorPath::ssse3) {
        placement.shuffles2 = blockShuffles(placement.columns, 2);
        placement.shuffles4 = blockShuffles(placement.columns, 4);
    }
    return placement;
}

bool worthComparing(const Box& box, int canvasPixels, int bytesPerPixel)
{
    // Widened to long before multiplying, so a large box does not overflow int.
    const long boxBytes = long(box.width) * box.height * bytesPerPixel;
    return boxBytes >= 16L * canvasPixels;
}
