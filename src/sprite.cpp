#include "sprite.h"

#include "log.h"

#include <SDL_image.h>

namespace {

// A paletted image without pure blue would map (0, 0, 255) to its nearest
// palette entry and make a visible colour transparent, so the key is only
// set when the mapped value really is pure blue.
void keyOutPureBlue(SDL_Surface* image)
{
    Uint32 blue = SDL_MapRGB(image->format, 0, 0, 255);
    Uint8 r, g, b;
    SDL_GetRGB(blue, image->format, &r, &g, &b);
    if (r == 0 && g == 0 && b == 255)
        SDL_SetColorKey(image, SDL_SRCCOLORKEY, blue);
}

} // namespace

Sprite::Sprite(const std::string& path, bool colorKey)
    : surface(nullptr), width(0), height(0), loaded(false)
{
    SDL_Surface* image = IMG_Load(path.c_str());
    if (!image) {
        logLine(stderr, "Failed to load image: %s\n", path.c_str());
        return;
    }
    if (colorKey)
        keyOutPureBlue(image);

    // The conversion carries the colour key over as alpha 0.
    surface = SDL_DisplayFormatAlpha(image);
    SDL_FreeSurface(image);
    if (!surface) {
        logLine(stderr, "Failed to create display format surface for: %s\n", path.c_str());
        return;
    }
    width = surface->w;
    height = surface->h;
    loaded = true;
}

Sprite::~Sprite()
{
    if (surface)
        SDL_FreeSurface(surface);
}

void Sprite::blit(SDL_Surface* target, int x, int y) const
{
    if (!loaded)
        return;
    // The rectangle's fields are 16 bits wide; only the low bits of x and y
    // reach the library.
    SDL_Rect destination;
    destination.x = static_cast<Sint16>(x);
    destination.y = static_cast<Sint16>(y);
    destination.w = 0;
    destination.h = 0;
    SDL_BlitSurface(surface, nullptr, target, &destination);
}
