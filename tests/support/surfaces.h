#pragma once

// The video library inside a test's own process: the program's video mode
// on the dummy driver, images loaded as the program loads them, and pixels
// read back from surfaces.

#include "pictures.h"

#include <SDL.h>

#include <memory>
#include <string>

// Starts the video library on the dummy driver with the program's video mode.
SDL_Surface* startDummyVideo();

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Loads an image with the image library (any format it reads); null when it
// is missing or unreadable.
Surface loadImage(const std::string& path);

// Reads one pixel of any 8, 16, 24 or 32-bit surface as its colour, or its alpha.
Rgb pixelAt(SDL_Surface* surface, int x, int y);
Uint8 alphaAt(SDL_Surface* surface, int x, int y);

// The whole surface as a picture.
Picture pictureOf(SDL_Surface* surface);

// The colour as a surface of this format stores it (16-bit screens round).
Rgb asStoredIn(SDL_Surface* surface, Rgb colour);
