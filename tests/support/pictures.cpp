#include "pictures.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include <unistd.h>

std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    return out << "(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}

void writeBmp24(const std::string& path, const Picture& picture)
{
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, picture.width, picture.height, 24,
                                                0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!surface)
        throw std::runtime_error(SDL_GetError());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.pixels[size_t(y) * picture.width + x];
            Uint8* p = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
}

void writeBmp8(const std::string& path, const Picture& picture)
{
    std::vector<Rgb> palette;
    for (const Rgb& c : picture.pixels)
        if (std::find(palette.begin(), palette.end(), c) == palette.end())
            palette.push_back(c);
    if (palette.size() > 256)
        throw std::runtime_error("too many colours for a paletted image");
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, picture.width, picture.height, 8, 0, 0, 0, 0);
    if (!surface)
        throw std::runtime_error(SDL_GetError());
    std::vector<SDL_Color> colours(256, SDL_Color{0, 0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = SDL_Color{palette[i].r, palette[i].g, palette[i].b, 0};
    // Unused entries repeat the first colour, so nothing else lies near pure blue.
    for (size_t i = palette.size(); i < 256; ++i)
        colours[i] = colours[0];
    SDL_SetColors(surface, colours.data(), 0, 256);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            auto found = std::find(palette.begin(), palette.end(), picture.pixels[size_t(y) * picture.width + x]);
            static_cast<Uint8*>(surface->pixels)[y * surface->pitch + x] = Uint8(found - palette.begin());
        }
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
}

namespace {

Uint32 rawPixel(SDL_Surface* surface, int x, int y)
{
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch
                     + x * surface->format->BytesPerPixel;
    Uint32 value = 0;
    switch (surface->format->BytesPerPixel) {
    case 1: value = *p; break;
    case 2: value = *reinterpret_cast<const Uint16*>(p); break;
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

SDL_Surface* startDummyVideo()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        throw std::runtime_error(SDL_GetError());
    SDL_Surface* screen = SDL_SetVideoMode(800, 600, 16, SDL_FULLSCREEN);
    if (!screen)
        throw std::runtime_error(SDL_GetError());
    return screen;
}

Rgb asStoredIn(SDL_Surface* surface, Rgb colour)
{
    Rgb stored{};
    SDL_GetRGB(SDL_MapRGB(surface->format, colour.r, colour.g, colour.b), surface->format, &stored.r,
               &stored.g, &stored.b);
    return stored;
}

int startCapture(std::FILE*& file)
{
    std::fflush(stderr);
    file = std::tmpfile();
    int saved = dup(fileno(stderr));
    dup2(fileno(file), fileno(stderr));
    return saved;
}

std::string stopCapture(int savedFd, std::FILE* file)
{
    std::fflush(stderr);
    dup2(savedFd, fileno(stderr));
    close(savedFd);
    std::string text;
    std::rewind(file);
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}
