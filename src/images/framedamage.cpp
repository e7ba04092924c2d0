#include "images/framedamage.h"

#include "base/screenmode.h"

#include <algorithm>

namespace {

FrameLayout::Layer layerLayout(const Sprite& image, const BackgroundLayer& layer)
{
    if (!image.isLoaded())
        return {{0, 0}, layer.top, false};
    const TileRow tiles = visibleTiles(layer.offset, image.getWidth());
    const bool spans = tiles.count > 0 && tiles.firstX <= 0 && tiles.firstX + tiles.count * image.getWidth() >= screenWidth;
    return {tiles, layer.top, spans};
}

bool operator==(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

void markRows(std::vector<bool>& rows, int top, int height)
{
    const int from = std::max(top, 0), to = std::min(top + height, int(rows.size()));
    for (int y = from; y < to; ++y)
        rows[size_t(y)] = true;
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

void changedRows(const SceneImages& images, const FrameLayout& before, const FrameLayout& now,
                 std::vector<bool>& rows)
{
    rows.assign(size_t(screenHeight), false);
    const struct {
        const Sprite& image;
        const FrameLayout::Layer& before;
        const FrameLayout::Layer& now;
    } layers[] = {{images.layer1, before.layer1, now.layer1}, {images.layer2, before.layer2, now.layer2}};
    for (const auto& layer : layers) {
        if (!layer.image.isLoaded())
            continue;
        // Where a layer moved up or down, or its tiles came to cover the
        // width or stopped, the black under it moves too: all of it.
        if (layer.before.top != layer.now.top || layer.before.spansWidth != layer.now.spansWidth) {
            rows.assign(size_t(screenHeight), true);
            return;
        }
        if (layer.before.tiles.firstX == layer.now.tiles.firstX && layer.before.tiles.count == layer.now.tiles.count)
            continue; // not moved a whole pixel
        for (int y = 0; y < layer.image.getHeight(); ++y)
            if (!(layer.now.spansWidth && layer.image.rowFlat(y)))
                markRows(rows, layer.now.top + y, 1);
    }
    const int height = images.sprite.getHeight();
    for (size_t i = 0; i < before.sprites.size(); ++i) {
        const std::optional<Point>& was = before.sprites[i];
        const std::optional<Point>& is = now.sprites[i];
        if (was.has_value() == is.has_value() && (!was || *was == *is))
            continue;
        if (was)
            markRows(rows, was->y, height);
        if (is)
            markRows(rows, is->y, height);
    }
}
