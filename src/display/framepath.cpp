#include "display/framepath.h"

#include "base/screenmode.h"

#include <algorithm>

PathKind choosePath(const FrameTarget& target)
{
    if (target.drawable())
        return PathKind::drawnInto;
    const std::vector<Box>& boxes = target.boxes();
    const int bytes = target.format().BytesPerPixel;
    const bool compare = !boxes.empty() && std::all_of(boxes.begin(), boxes.end(), [bytes](const Box& box) {
        return worthComparing(box, screenWidth * screenHeight, bytes);
    });
    return compare ? PathKind::compared : PathKind::strips;
}

const char* nameOf(PathKind kind)
{
    switch (kind) {
    case PathKind::drawnInto:
        return "drawn into";
    case PathKind::strips:
        return "strips";
    case PathKind::compared:
        return "compared";
    }
    return "?";
}

std::unique_ptr<FramePath> makeFramePath(PathKind kind, const FrameTarget& target, VectorPath vectors)
{
    switch (kind) {
    case PathKind::drawnInto:
        return drawnIntoTarget(target);
    case PathKind::strips:
        return stripByStrip(target, vectors);
    case PathKind::compared:
        return comparedFrames(target, vectors);
    }
    return nullptr;
}

CanvasSurface makeCanvas(int rows)
{
    return CanvasSurface(
        SDL_CreateRGBSurface(SDL_SWSURFACE, screenWidth, rows, screenDepth, 0xF800, 0x07E0, 0x001F, 0));
}

CanvasCopy::CanvasCopy(const FrameTarget& target, const SDL_PixelFormat& canvas, VectorPath vectors)
    : convert(canvas, target.format())
{
    const std::vector<Box>& boxes = target.boxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        Placement placement = placeCanvas(screenWidth, screenHeight, boxes[i], vectors);
        placement.wholeRows = target.wholeRows(i);
        placements.push_back(std::move(placement));
    }
}

void CanvasCopy::put(const CanvasPixels& canvas, FrameTarget& target, const Uint8* shown, Bands& written)
{
    for (size_t i = 0; i < placements.size(); ++i)
        putCanvas(canvas, target.pixels(i), placements[i], convert, shown, &written[i], row);
}
