/*
 * Sets up the video library without a real display and turns surface pixels into plain colours.
 * The readers fetch a pixel's raw value at the surface's own depth, then let the library decode it
 * by the surface's format.
 */
#include "surfaces.h"

#include "base/screenmode.h"

#include <SDL_image.h>

#include <cstdlib>
#include <stdexcept>

SDL_Surface* startDummyVideo()
{
    // Must precede SDL_Init, which reads the variable; the 1 replaces a value already set.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        throw std::runtime_error(SDL_GetError());
    SDL_Surface* screen = SDL_SetVideoMode(screenWidth, screenHeight, screenDepth, SDL_FULLSCREEN);
    if (!screen)
        throw std::runtime_error(SDL_GetError());
    // The screen belongs to the library, so it is returned bare and must not be put in a Surface,
    // which would free it.
    return screen;
}

Surface loadImage(const std::string& path)
{
    return Surface(IMG_Load(path.c_str()));
}

namespace {

Uint32 rawPixel(SDL_Surface* surface, int x, int y)
{
    // Rows are `pitch` bytes apart, which can be more than width times pixel size.
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch
                     + x * surface->format->BytesPerPixel;
    Uint32 value = 0;
    switch (surface->format->BytesPerPixel) {
    case 1: value = *p; break;
    case 2: value = *reinterpret_cast<const Uint16*>(p); break;
    // Lowest byte first: bytes 0x10, 0x20, 0x30 give 0x302010.
    case 3: value = Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16; break;
    default: value = *reinterpret_cast<const Uint32*>(p); break;
    }
    return value;
}

} // namespace

Rgb pixelAt(SDL_Surface* surface, int x, int y)
{
    Rgb colour{};
    SDL_GetRGB(rawPixel(surface, x, y), surface->format, &colour.r, &colour.g, &colour.b);
    return colour;
}

Uint8 alphaAt(SDL_Surface* surface, int x, int y)
{
    Uint8 r, g, b, a;
    SDL_GetRGBA(rawPixel(surface, x, y), surface->format, &r, &g, &b, &a);
    return a;
}

Picture pictureOf(SDL_Surface* surface)
{
    Picture picture(surface->w, surface->h, black);
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
            picture.at(x, y) = pixelAt(surface, x, y);
    return picture;
}

Rgb asStoredIn(SDL_Surface* surface, Rgb colour)
{
    Rgb stored{};
    SDL_GetRGB(SDL_MapRGB(surface->format, colour.r, colour.g, colour.b), surface->format, &stored.r,
               &stored.g, &stored.b);
    return stored;
}
