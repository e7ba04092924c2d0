#include "images/sceneimages.h"

#include "images/trialload.h"

SceneImages loadSceneImages(const std::string& folder, Sprite::Blitting blitting)
{
    return loadSceneImages(folder, nullptr, blitting);
}

SceneImages loadSceneImages(const std::string& folder, const SDL_PixelFormat* canvas, Sprite::Blitting blitting,
                            const std::function<bool()>& abandon)
{
    // The three decode side by side, each in a child of its own; a failure
    // of one is still reported in the order of the files.
    const std::string sprite = folder + "/" + spriteFile, layer1 = folder + "/" + layer1File,
                      layer2 = folder + "/" + layer2File;
    TrialDecode decodingSprite(sprite, true), decodingLayer1(layer1, false), decodingLayer2(layer2, true);
    // Members are built in order from these temporaries, without a copy.
    return SceneImages{Sprite(sprite, decodingSprite, canvas, blitting, abandon),
                       Sprite(layer1, decodingLayer1, canvas, blitting, abandon),
                       Sprite(layer2, decodingLayer2, canvas, blitting, abandon)};
}

SceneSizes sizesOf(const SceneImages& images)
{
    return SceneSizes{images.sprite.getWidth(), images.sprite.getHeight(), images.layer1.getWidth(),
                      images.layer2.getWidth()};
}
