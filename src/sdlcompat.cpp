#include "sdlcompat.h"

#include <SDL.h>

#include <cstdlib>

namespace {

// The first release of sdl12-compat reported 1.2.50.
constexpr int firstCompatLayerPatch = 50;

struct EnvironmentDefault {
    const char* name;
    const char* value;
};

// The layer shows the 16-bit screen through an SDL2 renderer, OpenGL by
// default. Where OpenGL is Mesa's software rasteriser (Xvfb, machines without
// a GPU driver) that costs about a third of a core and some 90 MB for what is
// mostly a plain copy; SDL2's own software renderer does it for a fraction of
// both. That renderer draws into the window's framebuffer, which SDL2 would
// in turn back with OpenGL unless framebuffer acceleration is off as well.
const EnvironmentDefault compatLayerDefaults[] = {
    {"SDL_RENDER_DRIVER", "software"},
    {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
};

} // namespace

bool linkedToCompatLayer()
{
    const SDL_version* linked = SDL_Linked_Version();
    return linked->major == 1 && linked->minor == 2 && linked->patch >= firstCompatLayerPatch;
}

void setCompatLayerDefaults()
{
    if (!linkedToCompatLayer())
        return;
    // What the user set, even to an empty value, stays.
    for (const EnvironmentDefault& setting : compatLayerDefaults)
        setenv(setting.name, setting.value, 0);
}
