#pragma once

// The scene's three images, owned together and loaded by one function, so
// the program, the benchmark and the tests load the same files the same way.

#include "scene/scene.h"
#include "images/sprite.h"

#include <string>

// The file names in the image folder. Pure blue is transparent in the sprite
// and in layer 2; layer 1 is drawn opaque.
constexpr const char* spriteFile = "BUBDRIV.EBF"; // the runners and the turbo run
constexpr const char* layer1File = "clouder.bmp"; // the far layer: sky, clouds, the sea
constexpr const char* layer2File = "SEEGRASS.BMP"; // the near layer: dunes with sea grass

struct SceneImages {
    Sprite sprite;
    Sprite layer1;
    Sprite layer2;
};

// Loads the sprite, layer 1 and layer 2 from `folder`, in that order. A video
// mode must be set. An image that fails to load is a Sprite that is not
// loaded; each failure has written its line to standard error.
SceneImages loadSceneImages(const std::string& folder, Sprite::Blitting blitting = Sprite::Blitting::opaqueSpans);
// The same, converted for drawing on surfaces of the `canvas` format, and
// cut short when `abandon` says so (see Sprite).
SceneImages loadSceneImages(const std::string& folder, const SDL_PixelFormat* canvas,
                            Sprite::Blitting blitting = Sprite::Blitting::opaqueSpans,
                            const std::function<bool()>& abandon = {});

SceneSizes sizesOf(const SceneImages& images);
