// Frames of the real program, rendered headlessly from a known seed and a
// driven clock, checked against a picture composed from the shipped images
// and the scene's rules.

#include "images/sceneimages.h"

#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::vector<int> framesToCheck = {1, 2, 45, 90, 150, 200, 260, 305, 310, 320, 330};

TEST(ShippedImages, FitTheSceneWithoutGaps)
{
    Surface sprite = loadImage(shippedImages + "/" + spriteFile);
    Surface layer1 = loadImage(shippedImages + "/" + layer1File);
    Surface layer2 = loadImage(shippedImages + "/" + layer2File);
    ASSERT_TRUE(sprite && layer1 && layer2);

    EXPECT_GE(sprite->w, 48);
    EXPECT_LE(sprite->w, 80);
    for (Point corner : {Point{0, 0}, Point{sprite->w - 1, 0}, Point{0, sprite->h - 1}, Point{sprite->w - 1, sprite->h - 1}})
        EXPECT_EQ(pixelAt(sprite.get(), corner.x, corner.y), pureBlue) << "sprite corners are transparent";

    // Narrower than the screen, so the tiling shows; the near layer reaches the bottom.
    EXPECT_LT(layer1->w, screenWidth);
    EXPECT_LT(layer2->w, screenWidth);
    EXPECT_GE(layer2Top + layer2->h, screenHeight);
    for (int y = 0; y < layer1->h; ++y)
        for (int x = 0; x < layer1->w; ++x)
            ASSERT_NE(pixelAt(layer1.get(), x, y), pureBlue) << "the far layer is opaque";

    // Every gap in the near layer lies over the far layer, so no black shows through.
    int gaps = 0;
    for (int x = 0; x < layer2->w; ++x)
        for (int y = 0; y < layer2->h; ++y)
            if (pixelAt(layer2.get(), x, y) == pureBlue) {
                ++gaps;
                ASSERT_LT(layer2Top + y, layer1->h) << "gap at " << x << "," << y;
            }
    EXPECT_GT(gaps, 0);
}

// One headless replay of the shipped scene, its frames checked by each test.
class ReplayedFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ScratchDir scratch;
        Replay run;
        run.frames = framesToCheck;
        run.quitAfter = framesToCheck.back();
        result = std::make_unique<ReplayResult>(replay(run, programOptions(scratch, FULLSCR_SOURCE_DIR)));
    }
    static void TearDownTestSuite() { result.reset(); }

    static std::unique_ptr<ReplayResult> result;
};

std::unique_ptr<ReplayResult> ReplayedFrames::result;

TEST_F(ReplayedFrames, EveryCheckedFrameMatchesTheComposedScene)
{
    ASSERT_EQ(result->status, 0) << result->err;
    EXPECT_EQ(result->err, "");
    ExpectedScene expected(shippedImages, replaySeed);
    bool sawRunner = false, sawTurbo = false;
    for (int frame : framesToCheck) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        expected.advanceTo(frame);
        EXPECT_TRUE(samePicture(result->frame(frame), expected.compose(), "frame-" + std::to_string(frame)));
        for (const Runner& runner : expected.state().runners)
            sawRunner |= runner.active && runner.x > 0 && runner.x < screenWidth;
        sawTurbo |= expected.state().turbo.active;
    }
    EXPECT_TRUE(sawRunner && sawTurbo) << "the checked frames should show runners and a turbo run";
}

TEST_F(ReplayedFrames, WhatAUserNotices)
{
    ASSERT_EQ(result->status, 0) << result->err;
    ExpectedScene expected(shippedImages, replaySeed);
    Surface layer1 = loadImage(shippedImages + "/" + layer1File);
    Surface layer2 = loadImage(shippedImages + "/" + layer2File);
    auto farLayerAt = [&](int x, int y) {
        int tileX = (x + int(expected.state().layer1.offset)) % layer1->w;
        return to565(pixelAt(layer1.get(), tileX, y));
    };
    int gapsSeen = 0, cornersSeen = 0;
    for (int frame : framesToCheck) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        expected.advanceTo(frame);
        const Picture& shown = result->frame(frame);

        // The top of the screen is the sky of the far layer, scrolled by its offset.
        for (int x = 0; x < screenWidth; x += 7)
            ASSERT_EQ(shown.at(x, 3), farLayerAt(x, 3)) << "at " << x;

        // Where the dune layer is transparent, its first row shows the far layer.
        for (int x = 0; x < screenWidth; ++x) {
            int duneX = (x + int(expected.state().layer2.offset)) % layer2->w;
            if (pixelAt(layer2.get(), duneX, 0) != pureBlue || expected.covered(x, layer2Top))
                continue;
            ++gapsSeen;
            ASSERT_EQ(shown.at(x, layer2Top), farLayerAt(x, layer2Top)) << "at " << x;
        }

        // The corners of each sprite are transparent: the backdrop shows there, never blue.
        Picture backdrop = expected.backdrop();
        for (const Point& box : expected.spriteBoxes())
            for (Point corner : {box, Point{box.x + expected.sizes().spriteWidth - 1, box.y}})
                if (corner.x >= 0 && corner.x < screenWidth && corner.y >= 0 && corner.y < screenHeight) {
                    ++cornersSeen;
                    EXPECT_NE(shown.at(corner.x, corner.y), to565(pureBlue));
                    EXPECT_EQ(shown.at(corner.x, corner.y), backdrop.at(corner.x, corner.y));
                }
    }
    EXPECT_GT(gapsSeen, 0);
    EXPECT_GT(cornersSeen, 0);
}

} // namespace
