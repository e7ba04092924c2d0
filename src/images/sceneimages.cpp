#include "images/sceneimages.h"

SceneImages loadSceneImages(const std::string& folder, Sprite::Blitting blitting)
{
    return loadSceneImages(folder, nullptr, blitting);
}

SceneImages loadSceneImages(const std::string& folder, const SDL_PixelFormat* canvas, Sprite::Blitting blitting,
                            const std::function<bool()>& abandon)
{
    // Members are built in order from these temporaries, without a copy.
    return SceneImages{Sprite(folder + "/" + spriteFile, true, canvas, blitting, abandon),
                       Sprite(folder + "/" + layer1File, false, canvas, blitting, abandon),
                       Sprite(folder + "/" + layer2File, true, canvas, blitting, abandon)};
}

SceneSizes sizesOf(const SceneImages& images)
{
    return SceneSizes{images.sprite.getWidth(), images.sprite.getHeight(), images.layer1.getWidth(),
                      images.layer2.getWidth()};
}
