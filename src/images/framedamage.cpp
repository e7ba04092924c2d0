#include "images/framedamage.h"

#include "base/screenmode.h"

#include <algorithm>

namespace {

FrameLayout::Layer layerLayout(const Sprite& image, const BackgroundLayer& layer)
{
    if (!image.isLoaded())
        return {{0, 0}, layer.top, false};
    const TileRow tiles = visibleTiles(layer.offset, image.getWidth());
    return {tiles, layer.top, tilesSpan(tiles, image.getWidth(), screenWidth)};
}

bool operator==(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

void markRows(RowPieces& rows, int top, int height, std::uint64_t pieces)
{
    const int from = std::max(top, 0), to = std::min(top + height, int(rows.size()));
    for (int y = from; y < to; ++y)
        rows[size_t(y)] |= pieces;
}

// How far along its row a layer's image moved between two frames, as its
// tiles show it: screen column x shows image column p = x - now.firstX
// (modulo the width) now, and p + shift before; the shortest way round, as
// the tiles repeat.
int tileShift(const TileRow& before, const TileRow& now, int width)
{
    int shift = (now.firstX - before.firstX) % width;
    if (shift > width / 2)
        shift -= width;
    else if (shift < -width / 2)
        shift += width;
    return shift;
}

// The pieces of the screen row showing image row `y` of a layer whose
// tiles span the row, moved by `shift` to lie at `now`, that the move may
// have changed: all but those that lie within a stretch of pixels that look
// the same (OpaqueSpans::stretches) before and after.
std::uint64_t movedPieces(const Sprite& image, int y, int shift, const TileRow& now)
{
    const int width = image.getWidth();
    std::uint64_t pieces = allPieces;
    for (const OpaqueSpans::Stretch& stretch : image.stretches(y)) {
        // Both p and p + shift within the stretch.
        const int from = stretch.start + std::max(0, -shift), to = stretch.start + stretch.length - std::max(0, shift);
        if (to - from < pieceColumns)
            continue;
        // In each tile, from the one before the first, where a stretch
        // that goes on at the row's start shows.
        int x = now.firstX - width;
        while (x + to <= 0)
            x += width;
        for (; x + from < screenWidth; x += width)
            pieces &= ~piecesWithin(x + from, x + to);
    }
    return pieces;
}

} // namespace

FrameLayout layoutOf(const SceneImages& images, const SceneState& scene, const TickSource& ticks)
{
    FrameLayout layout{layerLayout(images.layer1, scene.layer1), layerLayout(images.layer2, scene.layer2), {}};
    const Sprite& sprite = images.sprite;
    for (int i = 0; i < runnerCount; ++i) {
        const Runner& runner = scene.runners[size_t(i)];
        if (!runner.active)
            continue;
        const int centreY = laneY(i) + wobble(ticks(), runner.phase);
        layout.sprites[size_t(i)] = spriteCorner(int(runner.x), centreY, sprite.getWidth(), sprite.getHeight());
    }
    layout.sprites[runnerCount] =
        spriteCorner(scene.turbo.posX, scene.turbo.posY, sprite.getWidth(), sprite.getHeight());
    return layout;
}

void changedPieces(const SceneImages& images, const FrameLayout& before, const FrameLayout& now, RowPieces& rows)
{
    rows.assign(size_t(screenHeight), 0);
    const struct {
        const Sprite& image;
        const FrameLayout::Layer& before;
        const FrameLayout::Layer& now;
    } layers[] = {{images.layer1, before.layer1, now.layer1}, {images.layer2, before.layer2, now.layer2}};
    // Where the near layer's tiles cover a row whole, both frames alike (it
    // did not move up or down, or leave the black showing: see below), the
    // far layer's changes there do not show.
    const bool nearSteady = now.layer2.spansWidth && before.layer2.spansWidth && before.layer2.top == now.layer2.top;
    auto coveredByNear = [&](int sceneY) { return nearSteady && images.layer2.coversRow(sceneY - now.layer2.top); };
    for (const auto& layer : layers) {
        if (!layer.image.isLoaded())
            continue;
        // Where a layer moved up or down, or its tiles came to cover the
        // width or stopped, the black under it moves too: all of it.
        if (layer.before.top != layer.now.top || layer.before.spansWidth != layer.now.spansWidth) {
            rows.assign(size_t(screenHeight), allPieces);
            return;
        }
        if (layer.before.tiles.firstX == layer.now.tiles.firstX && layer.before.tiles.count == layer.now.tiles.count)
            continue; // not moved a whole pixel
        const int shift = tileShift(layer.before.tiles, layer.now.tiles, layer.image.getWidth());
        const int first = std::max(0, -layer.now.top);
        const int end = std::min(layer.image.getHeight(), screenHeight - layer.now.top);
        for (int y = first; y < end; ++y) {
            const int sceneY = layer.now.top + y;
            // Tiles that leave part of the row to the black move it too.
            if (!layer.now.spansWidth)
                rows[size_t(sceneY)] = allPieces;
            else if (!layer.image.rowFlat(y) && !(&layer == &layers[0] && coveredByNear(sceneY)))
                rows[size_t(sceneY)] |= movedPieces(layer.image, y, shift, layer.now.tiles);
        }
    }
    const int width = images.sprite.getWidth(), height = images.sprite.getHeight();
    for (size_t i = 0; i < before.sprites.size(); ++i) {
        const std::optional<Point>& was = before.sprites[i];
        const std::optional<Point>& is = now.sprites[i];
        if (was.has_value() == is.has_value() && (!was || *was == *is))
            continue;
        if (was)
            markRows(rows, was->y, height, piecesOver(was->x, was->x + width));
        if (is)
            markRows(rows, is->y, height, piecesOver(is->x, is->x + width));
    }
}
