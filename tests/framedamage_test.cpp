// The pieces of rows a frame changes, as the scene tells them: drawing and
// putting only those must leave every target exactly as a whole frame would.

#include "base/screenmode.h"
#include "display/framepath.h"
#include "images/framedamage.h"
#include "images/scenedraw.h"
#include "shell/framestep.h"
#include "support/memorytarget.h"
#include "support/program.h"
#include "support/surfaces.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

int rowsMarked(const RowMask& rows)
{
    int marked = 0;
    for (const std::uint64_t row : rows)
        marked += row != 0;
    return marked;
}

int piecesMarked(const RowMask& rows)
{
    int marked = 0;
    for (const std::uint64_t row : rows)
        marked += __builtin_popcountll(row);
    return marked;
}

class FrameDamage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startDummyVideo());
        // Built in place: the images cannot be moved.
        images.reset(new SceneImages(loadSceneImages(shippedImages, canvas->format)));
        ASSERT_TRUE(images->sprite.isLoaded() && images->layer1.isLoaded() && images->layer2.isLoaded());
    }
    void TearDown() override
    {
        images.reset();
        SDL_Quit();
    }

    CanvasSurface canvas = makeCanvas(screenHeight);
    std::unique_ptr<SceneImages> images;
};

} // namespace

// Twelve seconds of the real scene (layers wrapping, runners in every
// lane, a turbo run), through each path: the target after each frame drawn
// from the changed pieces alone is the target after a whole frame, to the
// byte; on nearly every frame a tenth of the rows or more is left, and over
// the run half of the pieces or more.
TEST_F(FrameDamage, LeavesEveryTargetAsAWholeFrameWould)
{
    const struct {
        const char* name;
        int width, height;
        std::vector<Box> boxes;
        bool drawnInto;
        PathKind path;
    } cases[] = {
        {"drawn into the canvas", 800, 600, {{0, 0, 800, 600}}, true, PathKind::drawnInto},
        {"compared, 1080p", 1920, 1080, {{0, 0, 1920, 1080}}, false, PathKind::compared},
        {"strips, two monitors", 1824, 768, {{0, 0, 1024, 768}, {1024, 84, 800, 600}}, false, PathKind::strips},
    };
    const SceneSizes sizes = sizesOf(*images);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas itself where it is drawn into, else a 32-bit screen.
        const MemoryFormat& format = c.drawnInto ? canvasLikeFormat : xrgbFormat;
        MemoryTarget damaged(format, c.width, c.height, c.boxes, true, c.drawnInto),
            whole(format, c.width, c.height, c.boxes, true, c.drawnInto);
        const std::unique_ptr<FramePath> damagedPath = makeFramePath(c.path, damaged);
        const std::unique_ptr<FramePath> wholePath = makeFramePath(c.path, whole);
        ASSERT_TRUE(damagedPath && wholePath);

        std::srand(7);
        SceneState scene = setUpScene(sizes.spriteWidth, randomDelay);
        Uint32 now = 0;
        FrameClock clock([&now] { return now; }, [&now](Uint32 ms) { now += ms; });
        std::optional<FrameLayout> last;
        RowMask changed;
        int framesWithFewRows = 0, differing = 0;
        long pieces = 0, marked = 0;
        const int frames = 12 * targetFps;
        for (int frame = 0; frame < frames && differing < 3; ++frame, clock.pace()) {
            stepFrame(clock, scene, sizes, randomDelay);
            FrameTicks drawingTicks(clock.ticks());
            const TickSource ticks = [&drawingTicks] { return drawingTicks(); };
            const FrameLayout layout = layoutOf(*images, scene, ticks);
            if (last)
                changedPieces(*images, *last, layout, changed);
            last = layout;
            const DrawFrame draw = [&](SDL_Surface* onto, int sceneTop) {
                drawingTicks.rewind();
                drawScene(onto, *images, scene, ticks, sceneTop);
            };
            Bands damagedBands(c.boxes.size()), wholeBands(c.boxes.size());
            damagedPath->drawAndPut(draw, damaged, damagedBands, changed.empty() ? nullptr : &changed);
            wholePath->drawAndPut(draw, whole, wholeBands);
            if (damaged.bytes() != whole.bytes() && ++differing)
                ADD_FAILURE() << "frame " << frame << " differs from the whole frame";
            if (!changed.empty() && rowsMarked(changed) <= screenHeight * 9 / 10)
                ++framesWithFewRows;
            if (!changed.empty()) {
                pieces += long(screenHeight) * piecesInRow;
                marked += piecesMarked(changed);
            }
        }
        // Both layers move a whole pixel or more at each frame: what stays
        // is the rows that look the same wherever they are drawn (flat sky,
        // the near layer's clear rows), about a sixth of the scene.
        EXPECT_GT(framesWithFewRows, frames * 9 / 10) << "the damage marks nearly every row of most frames";
        // Along the rows, the sky's and the sand's long stretches of one
        // colour stay as they were too.
        EXPECT_LT(marked * 2, pieces) << "the damage marks nearly every piece of the rows it marks";
    }
}

// The rows marked between two frames, case by case: nothing moved; a layer
// moved less than a pixel; the far layer moved a pixel (its rows but the
// flat ones and those the near layer hides, and in those not the pieces
// over its long stretches of one colour);
// a runner moved (the pieces under it, in its rows); a layer moved up
// (everything, as the black under it moves).
TEST_F(FrameDamage, MarksThePiecesOfWhatMoved)
{
    const SceneSizes sizes = sizesOf(*images);
    const SceneState start = setUpScene(sizes.spriteWidth, [] { return 0.0; });
    const TickSource still = [] { return Uint32(0); };
    const FrameLayout before = layoutOf(*images, start, still);
    const Sprite& far = images->layer1;
    const Sprite& near = images->layer2;
    // Layer 1's rows that can change: not flat, and not hidden under a
    // row of layer 2 that is opaque across.
    int flatRows = 0, hiddenRows = 0, changingRows = 0;
    for (int y = 0; y < std::min(far.getHeight(), screenHeight - start.layer1.top); ++y) {
        const bool flat = far.rowFlat(y), hidden = near.coversRow(start.layer1.top + y - start.layer2.top);
        flatRows += flat;
        hiddenRows += hidden && !flat;
        changingRows += !flat && !hidden;
    }

    const struct {
        const char* name;
        void (*change)(SceneState&);
        int expected; // rows marked; -1: those of layer 1 that can change
    } cases[] = {
        {"nothing moved", [](SceneState&) {}, 0},
        {"layer 1 moved less than a pixel", [](SceneState& s) { s.layer1.offset += 0.4; }, 0},
        {"layer 1 moved a pixel", [](SceneState& s) { s.layer1.offset += 1.0; }, -1},
        {"layer 1 moved up", [](SceneState& s) { s.layer1.top -= 1; }, screenHeight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneState moved = start;
        c.change(moved);
        RowMask rows;
        changedPieces(*images, before, layoutOf(*images, moved, still), rows);
        ASSERT_EQ(rows.size(), size_t(screenHeight));
        EXPECT_EQ(rowsMarked(rows), c.expected >= 0 ? c.expected : changingRows);
        if (c.expected < 0) {
            EXPECT_LT(piecesMarked(rows), rowsMarked(rows) * piecesInRow * 3 / 4);
        }
    }
    EXPECT_GT(flatRows, 0) << "layer 1 has no flat row: the case above shows nothing";
    EXPECT_GT(hiddenRows, 0) << "layer 2 hides no row of layer 1: the case above shows nothing";

    // A runner that came on screen: the pieces it is drawn over, and no others.
    SceneState running = start;
    running.runners[0].active = true;
    running.runners[0].x = 100;
    RowMask rows;
    changedPieces(*images, before, layoutOf(*images, running, still), rows);
    const FrameLayout after = layoutOf(*images, running, still);
    ASSERT_TRUE(after.sprites[0]);
    EXPECT_EQ(rowsMarked(rows), images->sprite.getHeight());
    const Point corner = *after.sprites[0];
    const std::uint64_t under = piecesOver(corner.x, corner.x + images->sprite.getWidth());
    EXPECT_EQ(rows[size_t(corner.y + images->sprite.getHeight() / 2)], under);
    EXPECT_EQ(piecesMarked(rows), images->sprite.getHeight() * __builtin_popcountll(under));
}
