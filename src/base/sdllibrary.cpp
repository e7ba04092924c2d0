#include "base/sdllibrary.h"

#include <SDL.h>

namespace {

// The first release of sdl12-compat reported 1.2.50.
constexpr int firstCompatLayerPatch = 50;

} // namespace

bool linkedToCompatLayer()
{
    const SDL_version* linked = SDL_Linked_Version();
    return linked->major == 1 && linked->minor == 2 && linked->patch >= firstCompatLayerPatch;
}
