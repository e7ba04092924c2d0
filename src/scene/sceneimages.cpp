/*
 * Loads the scene's three images from one folder and reads off the sizes its arithmetic needs.
 */
#include "scene/sceneimages.h"

SceneImages loadSceneImages(const std::string& folder, Sprite::Blitting blitting)
{
    // The null format picks the overload below, so both forms share one list of files and flags.
    return loadSceneImages(folder, nullptr, blitting);
}

SceneImages loadSceneImages(const std::string& folder, const SDL_PixelFormat* canvas, Sprite::Blitting blitting)
{
    // Members are built in order from these temporaries, without a copy.
    return SceneImages{Sprite(folder + "/" + spriteFile, true, canvas, blitting),
                       Sprite(folder + "/" + layer1File, false, canvas, blitting),
                       Sprite(folder + "/" + layer2File, true, canvas, blitting)};
}

SceneSizes sizesOf(const SceneImages& images)
{
    // The order must match SceneSizes: all fields are int, so a swap would still compile.
    return SceneSizes{images.sprite.getWidth(), images.sprite.getHeight(), images.layer1.getWidth(),
                      images.layer2.getWidth()};
}
