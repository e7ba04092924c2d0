/*
 * Decides how a frame gets from the scene's drawing to the target, and holds what the paths share.
 * The kind choosePath returns goes to makeFramePath with the same target, since drawing into it
 * relies on the drawable surface found there. Paths that redraw only changed parts get their clip
 * rectangles from forEachChangedRectangle; those that convert draw on a canvas from makeCanvas and
 * pass it to CanvasCopy.
 */
#include "display/framepath.h"

#include "base/screenmode.h"

#include <algorithm>

PathKind choosePath(const FrameTarget& target)
{
    if (target.drawable())
        return PathKind::drawnInto;
    const std::vector<Box>& boxes = target.boxes();
    const int bytes = target.format().BytesPerPixel;
    // all_of is true for an empty list, so without the first test a target with no boxes would
    // count as worth comparing.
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

void forEachChangedRectangle(const RowMask& changed, int top, int bottom, int groupRows, int margin,
                             const std::function<void(const SDL_Rect&)>& draw)
{
    // Pieces apart by no more than this are drawn as one.
    constexpr int joinedGap = 4;
    for (int group = top; group < bottom;) {
        if (!changed[size_t(group)]) {
            ++group;
            continue;
        }
        int end = group + 1;
        std::uint64_t pieces = changed[size_t(group)];
        // The group's rows are merged into one mask, so each rectangle spans all of them: piece 0
        // marked in one row and piece 40 in the next give two rectangles, both two rows high.
        while (end < bottom && end - group < groupRows && changed[size_t(end)])
            pieces |= changed[size_t(end++)];
        for (int piece = 0; piece < piecesInRow;) {
            if (!((pieces >> piece) & 1)) {
                ++piece;
                continue;
            }
            int last = piece, next = piece + 1;
            // The distance is counted from the last marked piece: 2 and 6 join (6 - 2 = 4), 2 and
            // 7 do not.
            for (; next < piecesInRow && next - last <= joinedGap; ++next)
                if ((pieces >> next) & 1)
                    last = next;
            const int left = std::max(0, piece - margin) * pieceColumns;
            const int right = std::min((last + 1 + margin) * pieceColumns, screenWidth);
            draw(SDL_Rect{Sint16(left), Sint16(group), Uint16(right - left), Uint16(end - group)});
            piece = last + 1;
        }
        group = end;
    }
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
        // Kept at the box's own index, by which put() pairs placements, pixels and bands.
        placement.wholeRows = target.wholeRows(i);
        placements.push_back(std::move(placement));
    }
}

void CanvasCopy::put(const CanvasPixels& canvas, FrameTarget& target, const Uint8* shown, Bands& written)
{
    // `written` must already hold a list for each box.
    for (size_t i = 0; i < placements.size(); ++i)
        putCanvas(canvas, target.pixels(i), placements[i], convert, shown, &written[i], row);
}
