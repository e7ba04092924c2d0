#include "scene/scene.h"
#include "images/sprite.h"
#include "images/scenedraw.h"
#include "images/sceneimages.h"

#include "support/files.h"
#include "support/surfaces.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>

namespace {

// Delays handed out in order, so a test knows every delay a runner draws.
// Drawing one more than given is a fault of the code under test: the test
// fails with this exception.
DelaySource delays(std::deque<double> values)
{
    auto queue = std::make_shared<std::deque<double>>(std::move(values));
    return [queue] {
        if (queue->empty())
            throw std::logic_error("a delay was drawn that the test did not expect");
        double next = queue->front();
        queue->pop_front();
        return next;
    };
}

std::vector<int> tileXs(double offset, int width)
{
    TileRow row = visibleTiles(offset, width);
    std::vector<int> xs;
    for (int i = 0; i < row.count; ++i)
        xs.push_back(row.firstX + i * width);
    return xs;
}

// --- Background layers ---------------------------------------------------

TEST(Layers, TilesCoverTheScreenFromTheFirstVisibleTile)
{
    struct Case {
        double offset;
        int width;
        std::vector<int> xs;
    } cases[] = {
        {0.0, 300, {0, 300, 600}},
        {250.7, 300, {-250, 50, 350, 650}},
        // An offset of exactly one width is not reduced; its first tile would lie
        // wholly off-screen, so drawing starts with the next.
        {300.0, 300, {0, 300, 600}},
        {0.0, 800, {0}},
        {0.5, 801, {0}},
        {1.0, 1, {}}, // checked by count below
        // After a long stall: the same tiles as the offset less whole widths.
        {30250.7, 300, {-250, 50, 350, 650}},
        {2.0e9 + 250.7, 300, {-150, 150, 450, 750}}, // 2e9 is 200 past a whole number of widths
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " width " << c.width);
        TileRow row = visibleTiles(c.offset, c.width);
        if (c.width == 1) {
            EXPECT_EQ(row.firstX, 0);
            EXPECT_EQ(row.count, 800);
            continue;
        }
        EXPECT_EQ(tileXs(c.offset, c.width), c.xs);
    }
}

TEST(Layers, ImageZeroPixelsWideHasNoTiles)
{
    EXPECT_EQ(visibleTiles(0.0, 0).count, 0);
    EXPECT_EQ(visibleTiles(123.4, 0).count, 0);
}

TEST(Layers, ScrollAtThirtyAndSixtyPixelsPerSecondWhateverTheFrameRate)
{
    struct Case {
        double speed;
        std::vector<double> frames;
        double offset;
    } cases[] = {
        {layer1Speed, std::vector<double>(30, 1.0 / 30), 30.0},
        {layer2Speed, std::vector<double>(30, 1.0 / 30), 60.0},
        {layer1Speed, {0.5, 0.25, 0.125, 0.125}, 30.0},
        {layer2Speed, {0.010, 0.300, 0.690}, 60.0},
        {layer2Speed, {2.0}, 120.0},
    };
    for (const Case& c : cases) {
        BackgroundLayer layer = setUpLayer(c.speed, 0);
        for (double dt : c.frames)
            updateLayer(layer, 100000, dt);
        EXPECT_NEAR(layer.offset, c.offset, 1e-9) << "speed " << c.speed;
    }
}

TEST(Layers, OffsetLosesOneWidthOnlyWhenStrictlyPastIt)
{
    struct Case {
        double offset;
        double dt;
        double after;
    } cases[] = {
        {299.0, 0.0, 299.0},
        {270.0, 0.5, 300.0},  // equal to the width: kept
        {270.0, 0.6, 6.0},    // past it: one width off
        {0.0, 100.0, 5700.0}, // a stall: still only one width per frame
        {5700.0, 0.1, 5406.0},
    };
    for (const Case& c : cases) {
        BackgroundLayer layer = setUpLayer(60.0, 210);
        layer.offset = c.offset;
        updateLayer(layer, 300, c.dt);
        EXPECT_NEAR(layer.offset, c.after, 1e-9) << "from " << c.offset << " by " << c.dt << " s";
    }
}

class LayerDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { screen = startDummyVideo(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    static std::vector<Rgb> screenPixels()
    {
        std::vector<Rgb> pixels;
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x)
                pixels.push_back(pixelAt(screen, x, y));
        return pixels;
    }

    static SDL_Surface* screen;
    ScratchDir scratch;
};

SDL_Surface* LayerDrawing::screen = nullptr;

TEST_F(LayerDrawing, LongStallDrawsTheSamePictureAsTheReducedOffset)
{
    // Columns of their own colour show where every tile lands.
    Picture picture(300, 4, black);
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 4; ++y)
            picture.at(x, y) = {Uint8(x), Uint8(255 - x / 2), Uint8(40 + y)};
    writeBmp24(scratch.file("columns.bmp"), picture);
    Sprite image(scratch.file("columns.bmp"), false);
    ASSERT_TRUE(image.isLoaded());

    // Far beyond -32768 a tile's x would wrap in the blit rectangle and land on screen.
    const double stalled = 100 * 1000.0 * 300 + 123.9;
    BackgroundLayer layer = setUpLayer(30.0, 50);
    layer.offset = stalled;
    SDL_FillRect(screen, nullptr, 0);
    drawLayer(screen, image, layer);
    std::vector<Rgb> afterStall = screenPixels();

    layer.offset = 123.9;
    SDL_FillRect(screen, nullptr, 0);
    drawLayer(screen, image, layer);
    EXPECT_TRUE(afterStall == screenPixels());
    EXPECT_EQ(pixelAt(screen, 0, 50), asStoredIn(screen, picture.at(123, 0)));
    EXPECT_EQ(pixelAt(screen, 177, 53), asStoredIn(screen, picture.at(0, 3)));
    EXPECT_EQ(pixelAt(screen, 0, 49), black);
    EXPECT_EQ(pixelAt(screen, 0, 54), black);
}

TEST_F(LayerDrawing, UnloadedLayerDrawsNothing)
{
    Sprite missing(scratch.file("missing.bmp"), false);
    SDL_FillRect(screen, nullptr, 0);
    drawLayer(screen, missing, setUpLayer(30.0, 0));
    std::vector<Rgb> pixels = screenPixels();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), black), long(pixels.size()));
}

// Only the rows a layer covers whole with opaque pixels go uncleared: over a
// white canvas, a row with one transparent pixel, a row of none opaque and
// the rows between the layers come out black.
TEST_F(LayerDrawing, TheFrameIsBlackWhereverTheBackdropLeavesTheCanvasUncovered)
{
    const Rgb sky{40, 80, 200}, grass{20, 160, 40};
    Picture far(300, 4, sky);
    Picture near(300, 3, grass);
    near.at(5, 1) = pureBlue; // transparent
    for (int x = 0; x < 300; ++x)
        near.at(x, 2) = pureBlue;
    writeBmp24(scratch.file(layer1File), far);
    writeBmp24(scratch.file(layer2File), near);
    const SceneImages images = loadSceneImages(scratch.path());
    ASSERT_TRUE(images.layer1.isLoaded() && images.layer2.isLoaded() && !images.sprite.isLoaded());
    SceneState scene = setUpScene(0, [] { return 5.0; });
    scene.layer1.top = 10;
    scene.layer2.top = 20;

    SDL_FillRect(screen, nullptr, 0xFFFF);
    drawScene(screen, images, scene, [] { return Uint32(0); });

    Picture expected(screen->w, screen->h, black);
    for (int x = 0; x < screen->w; ++x) {
        for (int y = 0; y < far.height; ++y)
            expected.at(x, 10 + y) = far.at(x % 300, y);
        for (int y = 0; y < near.height; ++y)
            if (near.at(x % 300, y) != pureBlue)
                expected.at(x, 20 + y) = near.at(x % 300, y);
    }
    EXPECT_TRUE(samePicture(pictureOf(screen), expected, "uncovered"));
}

// --- Runners -------------------------------------------------------------

TEST(Runners, ZeroDelayStartsInTheFirstFrameAndMovesFromTheSecond)
{
    Runners runners = setUpRunners(64, delays({0.0, 5.0, 5.0, 5.0, 3.0}));
    Runner& runner = runners[0];
    EXPECT_FALSE(runner.active);
    EXPECT_EQ(runner.x, -64);

    updateRunner(runner, 64, 0.033, delays({3.0}));
    EXPECT_TRUE(runner.active);
    EXPECT_EQ(runner.x, -64) << "does not move in the frame it starts";
    EXPECT_EQ(runner.delay, 3.0);

    updateRunner(runner, 64, 0.033, delays({}));
    EXPECT_NEAR(runner.x, -36.4384, 1e-9) << "835.2 px/s for 33 ms";
}

TEST(Runners, CrossingEndsOnlyStrictlyPastTheRightEdge)
{
    const int width = 64;
    Runner runner = setUpRunner(0, width, 0.0);
    runner.active = true;
    runner.x = screenWidth + width;
    updateRunner(runner, width, 0.0, delays({}));
    EXPECT_TRUE(runner.active) << "exactly at the edge keeps crossing";

    updateRunner(runner, width, 0.001, delays({}));
    EXPECT_FALSE(runner.active);
    EXPECT_EQ(runner.x, -width);
}

TEST(Runners, WaitAfterACrossingIsTheDelayDrawnWhenItStarted)
{
    const int width = 64;
    Runner runner = setUpRunner(1, width, 0.0);
    DelaySource next = delays({2.5, 7.0});
    updateRunner(runner, width, 0.1, next); // starts, draws 2.5
    ASSERT_TRUE(runner.active);
    while (runner.active)
        updateRunner(runner, width, 0.1, next);
    EXPECT_EQ(runner.waitTimer, 0.0);

    // 2.4 s of waiting (24 frames of 0.1 s): still idle; the 25th reaches 2.5.
    for (int frame = 0; frame < 24; ++frame) {
        updateRunner(runner, width, 0.1, next);
        ASSERT_FALSE(runner.active) << "frame " << frame;
    }
    updateRunner(runner, width, 0.1 + 1e-9, next);
    EXPECT_TRUE(runner.active);
    EXPECT_EQ(runner.delay, 7.0);
}

TEST(Runners, SpeedsLanesAndPhasesWithTheSpriteMissing)
{
    const double speeds[] = {720.0, 2000.0 / 3, 1840.0 / 3, 560.0};
    const int lanes[] = {180, 240, 300, 360};
    const double phases[] = {0.0, 0.25, 0.5, 0.75};
    Runners runners = setUpRunners(0, delays({1, 2, 3, 4}));
    for (int i = 0; i < runnerCount; ++i) {
        const Runner& runner = runners[size_t(i)];
        EXPECT_NEAR(runner.speed, speeds[i], 1e-9) << "runner " << i;
        EXPECT_EQ(laneY(i), lanes[i]) << "runner " << i;
        EXPECT_EQ(runner.phase, phases[i]);
        EXPECT_EQ(runner.delay, i + 1.0);
        EXPECT_EQ(runner.x, 0.0);
    }
    // A full crossing takes 800 / 720 s at runner 0's speed, and nothing to draw.
    Runner& fastest = runners[0];
    fastest.active = true;
    int frames = 0;
    while (fastest.active && frames < 1000) {
        updateRunner(fastest, 0, 1.0 / 30, delays({}));
        ++frames;
    }
    EXPECT_EQ(frames, 34); // 33 frames reach 792 px; the 34th passes 800
}

TEST(Runners, WobbleAndCornerUseTruncationAndIntegerHalves)
{
    struct Case {
        Uint32 ticks;
        double phase;
        int wobble;
    } wobbles[] = {
        {0, 0.0, 0},
        {0, 0.25, -4},          // sin(5) * 5 = -4.79 truncates toward zero
        {78, 0.0, 4},           // sin(1.56) * 5 = 4.9997
        {1000, 0.5, -4},        // sin(30) * 5 = -4.94
        {0xFFFFFFFFu, 0.75, -3}, // the last tick before the wrap: -3.05
    };
    for (const auto& c : wobbles)
        EXPECT_EQ(wobble(c.ticks, c.phase), c.wobble) << "ticks " << c.ticks << " phase " << c.phase;

    struct Corner {
        int cx, cy, w, h;
        Point expected;
    } corners[] = {
        {100, 50, 64, 44, {68, 28}},
        {100, 50, 7, 5, {97, 48}},
        {-3, -1, 7, 5, {-6, -3}},
        {10, 10, 0, 0, {10, 10}},
    };
    for (const auto& c : corners) {
        Point p = spriteCorner(c.cx, c.cy, c.w, c.h);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

// --- Turbo run -----------------------------------------------------------

struct TurboFrame {
    bool active;
    int posX;
    int posY;
};

// Runs the turbo run through frames of these lengths, recording each frame.
std::vector<TurboFrame> runTurbo(TurboRun& turbo, int spriteWidth, const std::vector<double>& frames)
{
    std::vector<TurboFrame> shown;
    for (double dt : frames) {
        updateTurboRun(turbo, spriteWidth, dt);
        shown.push_back({turbo.active, turbo.posX, turbo.posY});
    }
    return shown;
}

TEST(Turbo, FirstRunStartsAfterTenSecondsOfFrameTimeAndCrossesInAboutThirtySteps)
{
    const int width = 64;
    TurboRun turbo = setUpTurboRun();
    EXPECT_EQ(turbo.posX, turboParkedX);
    std::vector<TurboFrame> frames = runTurbo(turbo, width, std::vector<double>(400, 0.033));

    // Frame k (from 1) has seen k * 0.033 s: the run begins in the first frame that reaches 10 s.
    size_t first = 0;
    while (first < frames.size() && !frames[first].active)
        ++first;
    ASSERT_LT(first, frames.size());
    EXPECT_GE((first + 1) * 0.033, 10.0 - 1e-9);
    EXPECT_LT(first * 0.033, 10.0);

    std::vector<TurboFrame> run;
    for (size_t i = first; i < frames.size() && frames[i].active; ++i)
        run.push_back(frames[i]);
    EXPECT_GE(run.size(), 29u);
    EXPECT_LE(run.size(), 31u);
    // The first centre is one frame's travel in (928 px/s for 33 ms from
    // -64: -33.4), and already below the middle line.
    EXPECT_EQ(run.front().posX, -33);
    EXPECT_EQ(run.front().posY, 318);
    EXPECT_GT(run[1].posY, run[0].posY) << "the wave first goes further down";
    for (size_t i = 1; i < run.size(); ++i) {
        int step = run[i].posX - run[i - 1].posX;
        // 30.6 px a frame; truncation makes a step 30 or 31, and the one
        // that crosses x = 0 a pixel shorter.
        EXPECT_GE(step, 29);
        EXPECT_LE(step, 31);
    }
    // The last drawn centre is short of 864 by at most one frame's travel.
    EXPECT_GT(run.back().posX, 832);
    EXPECT_LE(run.back().posX, 864);
    for (const TurboFrame& frame : run) {
        EXPECT_GE(frame.posY, centerY - 30);
        EXPECT_LE(frame.posY, centerY + 30);
    }
    // After the run, parked left of the screen on the middle line.
    EXPECT_EQ(frames[first + run.size()].posX, turboParkedX);
    EXPECT_EQ(frames[first + run.size()].posY, centerY);
}

TEST(Turbo, StallsEndRunsWithoutMovingAndKeepTheTenSecondRhythm)
{
    const int width = 64;
    struct Case {
        const char* name;
        std::vector<double> frames;
        std::vector<bool> active; // after each frame
    } cases[] = {
        {"a stall of a second during a run ends it at once",
         {9.99, 0.033, 0.033, 1.0, 0.033},
         {false, true, true, false, false}},
        {"a stall of a second in the frame a run starts: starts and ends at once",
         {9.9, 1.5, 0.033, 9.9, 0.033, 0.04},
         {false, false, false, false, false, true}},
        {"a stall of ten seconds during a run: the next run starts in the next frame",
         {9.99, 0.033, 10.0, 0.033, 0.033},
         {false, true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TurboRun turbo = setUpTurboRun();
        int lastX = turboParkedX;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            bool wasActive = turbo.active;
            updateTurboRun(turbo, width, c.frames[i]);
            EXPECT_EQ(turbo.active, c.active[i]) << "frame " << i;
            if (!turbo.active) {
                EXPECT_EQ(turbo.posX, turboParkedX) << "frame " << i;
            } else if (wasActive) {
                EXPECT_GT(turbo.posX, lastX) << "frame " << i;
            }
            lastX = turbo.posX;
        }
    }
}

TEST(Turbo, TimingRunsUnchangedWithTheSpriteMissing)
{
    TurboRun turbo = setUpTurboRun();
    std::vector<TurboFrame> frames = runTurbo(turbo, 0, std::vector<double>(700, 0.033));
    std::vector<size_t> starts;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].active && (i == 0 || !frames[i - 1].active))
            starts.push_back(i);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR((starts[1] - starts[0]) * 0.033, 10.0, 0.033);
    EXPECT_EQ(frames[starts[0]].posX, 26) << "800 px/s for 33 ms";
}

} // namespace
