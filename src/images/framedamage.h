#pragma once

// Which pieces of the scene's rows a frame changes (rowpieces.h), from what
// the scene knows rather than from its pixels: where each layer's tiles lie,
// which rows of its image look the same wherever they are drawn along the
// row and where along the others its pixels look the same for a stretch,
// and where each sprite is drawn. A piece that neither layer changed and no
// sprite was or is drawn on shows the same pixels as in the frame before,
// so it need not be drawn, converted or put again.

#include "base/rowpieces.h"
#include "images/sceneimages.h"
#include "scene/scene.h"

#include <array>
#include <optional>
#include <vector>

// Where drawScene draws each part of a frame.
struct FrameLayout {
    struct Layer {
        TileRow tiles;
        int top;
        bool spansWidth; // its tiles cover the canvas's width
    };
    Layer layer1;
    Layer layer2;
    // The top-left corners of the active runners, in index order, and of
    // the turbo sprite last; none for an inactive runner.
    std::array<std::optional<Point>, runnerCount + 1> sprites;
};

// The frame's layout. Reads `ticks` once for each active runner, in index
// order, as drawRunners does: given the same values, it finds each runner
// where the drawing puts it.
FrameLayout layoutOf(const SceneImages& images, const SceneState& scene, const TickSource& ticks);

// For each scene row, the pieces of it that may show other pixels in the
// frame laid out as `now` than in the one laid out as `before`.
void changedPieces(const SceneImages& images, const FrameLayout& before, const FrameLayout& now, RowPieces& rows);
