#include "sceneimages.h"

SceneImages loadSceneImages(const std::string& folder, Sprite::Blitting blitting)
{
    // Members are built in order from these temporaries, without a copy.
    return SceneImages{Sprite(folder + "/" + spriteFile, true, blitting),
                       Sprite(folder + "/" + layer1File, false, blitting),
                       Sprite(folder + "/" + layer2File, true, blitting)};
}

SceneSizes sizesOf(const SceneImages& images)
{
    return SceneSizes{images.sprite.getWidth(), images.sprite.getHeight(), images.layer1.getWidth(),
                      images.layer2.getWidth()};
}
