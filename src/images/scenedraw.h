#pragma once

// The scene drawn with its images, at the positions the pure scene gives
// (scene.h). Each draw blits through Sprite onto the canvas it is given.
//
// The canvas may hold a strip of the scene alone: `sceneTop` is the scene
// row its first row shows (0 for the whole scene), and nothing is drawn
// outside its clip rectangle.

#include "scene/scene.h"
#include "images/sceneimages.h"

struct SDL_Surface;

// The layer's visible tiles, when its image is loaded.
void drawLayer(SDL_Surface* canvas, const Sprite& image, const BackgroundLayer& layer, int sceneTop = 0);

// The active runners, in index order. Reads the tick counter afresh for each
// one, for its wobble: the wobble follows the clock at the moment of drawing.
void drawRunners(SDL_Surface* canvas, const Sprite& sprite, const Runners& runners, const TickSource& ticks,
                 int sceneTop = 0);

// The turbo sprite, every frame: parked left of the screen between runs.
void drawTurboRun(SDL_Surface* canvas, const Sprite& sprite, const TurboRun& turbo, int sceneTop = 0);

// Layer 1, then layer 2 over it (layer 1 left out where layer 2 hides it).
void drawBackdrop(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, int sceneTop = 0);
// The active runners 0 to 3, then the turbo sprite over them.
void drawSprites(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, const TickSource& ticks,
                 int sceneTop = 0);

// Black on the rows of the canvas that the backdrop leaves uncovered: all
// but those a layer's tiles cover whole with opaque pixels (across the
// canvas's width, as the tiles always are). Only those can show black
// through the backdrop, and clearing the rest costs as much as a layer.
void clearUncovered(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, int sceneTop = 0);

// The whole frame (or its strip): black where the backdrop leaves the canvas
// uncovered, the backdrop, then the sprites. `ticks` is read once per active
// runner, for its wobble.
void drawScene(SDL_Surface* canvas, const SceneImages& images, const SceneState& scene, const TickSource& ticks,
               int sceneTop = 0);
