#include "images/scenedraw.h"

#include "images/sprite.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

// Black on rows [top, bottom) of the canvas, within its clip rectangle; by
// the C library's memset where the pixels can be written as they are: the
// library fills 16-bit pixels a few at a time, which costs more than
// drawing the layers over them.
void clearRows(SDL_Surface* canvas, int top, int bottom)
{
    const SDL_Rect& clip = canvas->clip_rect;
    if (SDL_MUSTLOCK(canvas) || clip.x != 0 || clip.w != canvas->w) {
        SDL_Rect rows = {0, Sint16(top), Uint16(canvas->w), Uint16(bottom - top)};
        SDL_FillRect(canvas, &rows, 0);
        return;
    }
    top = std::max(top, int(clip.y));
    bottom = std::min(bottom, clip.y + int(clip.h));
    if (top < bottom)
        std::memset(static_cast<Uint8*>(canvas->pixels) + size_t(top) * canvas->pitch, 0,
                    size_t(bottom - top) * canvas->pitch);
}

// Whether the layer's tiles span the canvas's width, when its image is loaded.
bool spansCanvas(const SDL_Surface* canvas, const Sprite& image, const BackgroundLayer& layer)
{
    if (!image.isLoaded())
        return false;
    return tilesSpan(visibleTiles(layer.offset, image.getWidth()), image.getWidth(), canvas->w);
}

} // namespace

void clearUncovered(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, int sceneTop)
{
    // A layer covers a canvas row whole where its tiles span the canvas's
    // width and that row of its image is opaque across.
    const bool across1 = spansCanvas(canvas, images.layer1, scene.layer1);
    const bool across2 = spansCanvas(canvas, images.layer2, scene.layer2);
    auto covered = [&](int y) {
        return (across1 && images.layer1.coversRow(y + sceneTop - scene.layer1.top))
               || (across2 && images.layer2.coversRow(y + sceneTop - scene.layer2.top));
    };
    // Only the rows within the clip: a frame may be drawn in many pieces.
    const int bottom = std::min(int(canvas->h), canvas->clip_rect.y + int(canvas->clip_rect.h));
    for (int y = std::max(0, int(canvas->clip_rect.y)); y < bottom;) {
        if (covered(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < bottom && !covered(end))
            ++end;
        clearRows(canvas, y, end);
        y = end;
    }
}

void drawLayer(SDL_Surface* canvas, const Sprite& image, const BackgroundLayer& layer, int sceneTop)
{
    if (!image.isLoaded())
        return;
    const int width = image.getWidth();
    const TileRow tiles = visibleTiles(layer.offset, width);
    for (int i = 0; i < tiles.count; ++i)
        image.blit(canvas, tiles.firstX + i * width, layer.top - sceneTop);
}

void drawRunners(SDL_Surface* canvas, const Sprite& sprite, const Runners& runners, const TickSource& ticks,
                 int sceneTop)
{
    for (int i = 0; i < runnerCount; ++i) {
        const Runner& runner = runners[static_cast<size_t>(i)];
        if (!runner.active)
            continue;
        const int centreY = laneY(i) + wobble(ticks(), runner.phase);
        const Point corner = spriteCorner(static_cast<int>(runner.x), centreY, sprite.getWidth(),
                                          sprite.getHeight());
        sprite.blit(canvas, corner.x, corner.y - sceneTop);
    }
}

void drawTurboRun(SDL_Surface* canvas, const Sprite& sprite, const TurboRun& turbo, int sceneTop)
{
    const Point corner = spriteCorner(turbo.posX, turbo.posY, sprite.getWidth(), sprite.getHeight());
    sprite.blit(canvas, corner.x, corner.y - sceneTop);
}

void drawBackdrop(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, int sceneTop)
{
    // Layer 1 only on the rows that layer 2 leaves it showing on: a row of
    // layer 2 opaque across hides it whole, and copying it there costs as
    // much as the row that hides it.
    if (!spansCanvas(canvas, images.layer2, scene.layer2)) {
        drawLayer(canvas, images.layer1, scene.layer1, sceneTop);
    } else {
        const SDL_Rect clip = canvas->clip_rect;
        auto hidden = [&](int y) { return images.layer2.coversRow(y + sceneTop - scene.layer2.top); };
        for (int y = clip.y; y < clip.y + clip.h;) {
            if (hidden(y)) {
                ++y;
                continue;
            }
            int end = y + 1;
            while (end < clip.y + clip.h && !hidden(end))
                ++end;
            SDL_Rect showing = {clip.x, Sint16(y), clip.w, Uint16(end - y)};
            SDL_SetClipRect(canvas, &showing);
            drawLayer(canvas, images.layer1, scene.layer1, sceneTop);
            y = end;
        }
        SDL_Rect whole = clip;
        SDL_SetClipRect(canvas, &whole);
    }
    drawLayer(canvas, images.layer2, scene.layer2, sceneTop);
}

void drawSprites(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, const TickSource& ticks,
                 int sceneTop)
{
    drawRunners(canvas, images.sprite, scene.runners, ticks, sceneTop);
    drawTurboRun(canvas, images.sprite, scene.turbo, sceneTop);
}

void drawScene(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, const TickSource& ticks,
               int sceneTop)
{
    clearUncovered(canvas, images, scene, sceneTop);
    drawBackdrop(canvas, images, scene, sceneTop);
    drawSprites(canvas, images, scene, ticks, sceneTop);
}
