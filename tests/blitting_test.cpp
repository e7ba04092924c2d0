// Run-length encoded blitting, and the sprites' own opaque spans, must not
// change a single pixel: a replay of the scene on the shipped images, drawn
// plainly and each other way, frame by frame.

#include "shell/framestep.h"
#include "scene/scene.h"
#include "images/scenedraw.h"

#include "display/sdlcompat.h"
#include "support/program.h"
#include "support/surfaces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<Uint8> screenBytes(SDL_Surface* screen)
{
    const Uint8* pixels = static_cast<const Uint8*>(screen->pixels);
    return std::vector<Uint8>(pixels, pixels + size_t(screen->pitch) * screen->h);
}

TEST(Blitting, OwnSpansAndRunLengthEncodingDrawThePlainFramesByteForByte)
{
    const struct {
        const char* name;
        Sprite::Blitting blitting;
    } cases[] = {
        {"run-length encoded", Sprite::Blitting::runLengthEncoded},
        {"own opaque spans", Sprite::Blitting::opaqueSpans},
    };
    SDL_Surface* screen = startDummyVideo();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneImages plain = loadSceneImages(shippedImages, Sprite::Blitting::plain);
        const SceneImages encoded = loadSceneImages(shippedImages, c.blitting);
        ASSERT_TRUE(plain.sprite.isLoaded() && plain.layer1.isLoaded() && plain.layer2.isLoaded());
        const SceneSizes sizes = sizesOf(plain);

        std::srand(3);
        SceneState scene = setUpScene(sizes.spriteWidth, randomDelay);
        Uint32 ticks = 0;
        FrameClock frames([&ticks] { return ticks; }, [&ticks](Uint32 ms) { ticks += ms; });
        const TickSource& clock = frames.ticks();
        int differing = 0;
        // Twelve seconds of frames: layers wrapping, runners and a turbo run
        // entering and leaving at both edges.
        for (int frame = 0; frame < 12 * targetFps && differing < 5; ++frame, frames.pace()) {
            stepFrame(frames, scene, sizes, randomDelay);
            SDL_FillRect(screen, nullptr, 0);
            drawScene(screen, plain, scene, clock);
            std::vector<Uint8> expected = screenBytes(screen);
            SDL_FillRect(screen, nullptr, 0);
            drawScene(screen, encoded, scene, clock);
            if (screenBytes(screen) != expected) {
                ++differing;
                ADD_FAILURE() << "frame " << frame << " differs";
            }
        }
    }
    SDL_Quit();
}

// The shipped images hold no partial alpha, so each is drawn by its own
// spans by default, and when run-length encoding is asked for on
// sdl12-compat, whose blit ignores it; on the classic library that request
// is the library's.
TEST(Blitting, ShippedImagesAreDrawnByTheirOwnSpansUnlessTheLibraryIsAskedTo)
{
    startDummyVideo();
    {
        const SceneImages byDefault = loadSceneImages(shippedImages);
        const SceneImages encoded = loadSceneImages(shippedImages, Sprite::Blitting::runLengthEncoded);
        const SceneImages plain = loadSceneImages(shippedImages, Sprite::Blitting::plain);
        const bool compat = linkedToCompatLayer();
        for (const SceneImages* images : {&byDefault, &encoded, &plain}) {
            const bool expected = images == &byDefault || (images == &encoded && compat);
            EXPECT_EQ(images->sprite.drawsOwnSpans(), expected);
            EXPECT_EQ(images->layer1.drawsOwnSpans(), expected);
            EXPECT_EQ(images->layer2.drawsOwnSpans(), expected);
        }
    }
    SDL_Quit();
}

// A frame drawn strip by strip onto a canvas of a few rows is the frame drawn
// whole, on either way of drawing: the clip, the rows each strip shows, and
// the runners' clock reads of the first strip told again to the others (the
// clock here moves on at every read, so a strip that read it afresh would
// draw a runner elsewhere).
TEST(Blitting, AFrameDrawnInStripsIsTheFrameDrawnWhole)
{
    SDL_Surface* screen = startDummyVideo();
    constexpr int stripRows = 30;
    SDL_Surface* strip = SDL_CreateRGBSurface(SDL_SWSURFACE, screenWidth, stripRows, 16, screen->format->Rmask,
                                              screen->format->Gmask, screen->format->Bmask, 0);
    ASSERT_NE(strip, nullptr);
    for (const Sprite::Blitting blitting : {Sprite::Blitting::opaqueSpans, Sprite::Blitting::plain}) {
        SCOPED_TRACE(blitting == Sprite::Blitting::plain ? "plain" : "own opaque spans");
        const SceneImages images = loadSceneImages(shippedImages, blitting);
        const SceneSizes sizes = sizesOf(images);
        std::srand(11);
        SceneState scene = setUpScene(sizes.spriteWidth, randomDelay);
        Uint32 ticks = 0;
        FrameClock frames([&ticks] { return ticks; }, [&ticks](Uint32 ms) { ticks += ms; });
        int differing = 0;
        for (int frame = 0; frame < 12 * targetFps && differing < 5; ++frame, frames.pace()) {
            stepFrame(frames, scene, sizes, randomDelay);
            Uint32 reads = 0;
            const TickSource moving = [&] { return ticks + 97 * reads++; };
            SDL_FillRect(screen, nullptr, 0xFFFF);
            drawScene(screen, images, scene, moving);
            const std::vector<Uint8> whole = screenBytes(screen);

            reads = 0;
            FrameTicks drawingTicks(moving);
            const TickSource replayed = [&drawingTicks] { return drawingTicks(); };
            std::vector<Uint8> strips;
            for (int top = 0; top < screenHeight; top += stripRows) {
                SDL_FillRect(strip, nullptr, 0xFFFF);
                drawingTicks.rewind();
                drawScene(strip, images, scene, replayed, top);
                const std::vector<Uint8> rows = screenBytes(strip);
                strips.insert(strips.end(), rows.begin(), rows.end());
            }
            if (screen->pitch != strip->pitch || strips != whole) {
                ++differing;
                ADD_FAILURE() << "frame " << frame << " differs";
            }
        }
    }
    SDL_FreeSurface(strip);
    SDL_Quit();
}

} // namespace
