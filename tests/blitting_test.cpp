// Run-length encoded blitting must not change a single pixel: a replay of
// the scene on the shipped images, drawn both ways, frame by frame.

#include "shell/framestep.h"
#include "scene/scene.h"
#include "scene/scenedraw.h"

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

TEST(Blitting, RunLengthEncodedFramesAreByteForByteThePlainOnes)
{
    SDL_Surface* screen = startDummyVideo();
    {
        const SceneImages plain = loadSceneImages(shippedImages, Sprite::Blitting::plain);
        const SceneImages encoded = loadSceneImages(shippedImages, Sprite::Blitting::runLengthEncoded);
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

} // namespace
