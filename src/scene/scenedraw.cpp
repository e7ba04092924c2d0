/*
 * Paints one frame of the scene onto the canvas, back to front. drawScene puts down the two
 * layers, then the runners, then the turbo run, so later blits land on top of earlier ones. The
 * scene state is only read here, so it must already be updated for the frame.
 */
#include "scene/scenedraw.h"

#include "images/sprite.h"

void drawLayer(SDL_Surface* canvas, const Sprite& image, const BackgroundLayer& layer)
{
    if (!image.isLoaded())
        return;
    const int width = image.getWidth();
    const TileRow tiles = visibleTiles(layer.offset, width);
    // With offset 100 and a 640-pixel image, firstX is -100 and count 2: blits at -100 and 540.
    for (int i = 0; i < tiles.count; ++i)
        image.blit(canvas, tiles.firstX + i * width, layer.top);
}

void drawRunners(SDL_Surface* canvas, const Sprite& sprite, const Runners& runners, const TickSource& ticks)
{
    for (int i = 0; i < runnerCount; ++i) {
        const Runner& runner = runners[static_cast<size_t>(i)];
        if (!runner.active)
            continue;
        // The clock is read anew for each active runner, so the wobble follows the ticks and not
        // the frame's dt.
        const int centreY = laneY(i) + wobble(ticks(), runner.phase);
        const Point corner = spriteCorner(static_cast<int>(runner.x), centreY, sprite.getWidth(),
                                          sprite.getHeight());
        sprite.blit(canvas, corner.x, corner.y);
    }
}

void drawTurboRun(SDL_Surface* canvas, const Sprite& sprite, const TurboRun& turbo)
{
    // There is no test of active: between runs posX is turboParkedX, far left of the screen.
    const Point corner = spriteCorner(turbo.posX, turbo.posY, sprite.getWidth(), sprite.getHeight());
    sprite.blit(canvas, corner.x, corner.y);
}

void drawBackdrop(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene)
{
    drawLayer(canvas, images.layer1, scene.layer1);
    drawLayer(canvas, images.layer2, scene.layer2);
}

void drawSprites(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, const TickSource& ticks)
{
    drawRunners(canvas, images.sprite, scene.runners, ticks);
    drawTurboRun(canvas, images.sprite, scene.turbo);
}

void drawScene(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, const TickSource& ticks)
{
    drawBackdrop(canvas, images, scene);
    drawSprites(canvas, images, scene, ticks);
}
