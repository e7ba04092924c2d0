// Run-length encoded blitting must not change a single pixel: a replay of
// the scene on the shipped images, drawn both ways, frame by frame.

#include "framerules.h"
#include "scene.h"
#include "sprite.h"

#include "support/pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

Uint32 replayTicks = 0;
Uint32 replayClock()
{
    return replayTicks;
}

std::vector<Uint8> screenBytes(SDL_Surface* screen)
{
    const Uint8* pixels = static_cast<const Uint8*>(screen->pixels);
    return std::vector<Uint8>(pixels, pixels + size_t(screen->pitch) * screen->h);
}

TEST(Blitting, RunLengthEncodedFramesAreByteForByteThePlainOnes)
{
    SDL_Surface* screen = startDummyVideo();
    const std::string img = std::string(FULLSCR_SOURCE_DIR) + "/img/";
    const Sprite::Blitting modes[] = {Sprite::Blitting::plain, Sprite::Blitting::runLengthEncoded};
    std::vector<std::unique_ptr<Sprite>> sprites;
    for (Sprite::Blitting mode : modes) {
        sprites.push_back(std::make_unique<Sprite>(img + "BUBDRIV.EBF", true, mode));
        sprites.push_back(std::make_unique<Sprite>(img + "clouder.bmp", false, mode));
        sprites.push_back(std::make_unique<Sprite>(img + "SEEGRASS.BMP", true, mode));
    }
    const SceneImages plain{*sprites[0], *sprites[1], *sprites[2]};
    const SceneImages encoded{*sprites[3], *sprites[4], *sprites[5]};
    const SceneSizes sizes = sizesOf(plain);

    std::srand(3);
    SceneState scene = setUpScene(sizes.spriteWidth, randomDelay);
    int differing = 0;
    // Twelve seconds of frames: layers wrapping, runners and a turbo run
    // entering and leaving at both edges.
    for (int frame = 0; frame < 12 * targetFps && differing < 5; ++frame, replayTicks += frameBudgetMs) {
        updateScene(scene, sizes, frame ? frameBudgetMs / 1000.0 : 0.0, randomDelay);
        SDL_FillRect(screen, nullptr, 0);
        drawScene(screen, plain, scene, replayClock);
        std::vector<Uint8> expected = screenBytes(screen);
        SDL_FillRect(screen, nullptr, 0);
        drawScene(screen, encoded, scene, replayClock);
        if (screenBytes(screen) != expected) {
            ++differing;
            ADD_FAILURE() << "frame " << frame << " differs";
        }
    }
    sprites.clear();
    SDL_Quit();
}

} // namespace
