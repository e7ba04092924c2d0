#pragma once

#include <SDL.h>

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

struct Rgb {
    Uint8 r, g, b;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour);

constexpr Rgb black{0, 0, 0};
constexpr Rgb pureBlue{0, 0, 255};

// A small picture described in plain data, for writing fixture images.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // row by row

    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
};

// Writes a 24-bit BMP.
void writeBmp24(const std::string& path, const Picture& picture);
// Writes an 8-bit paletted BMP; every colour of the picture goes into the palette.
void writeBmp8(const std::string& path, const Picture& picture);

// Reads one pixel of any 8, 16, 24 or 32-bit surface as its colour, or its alpha.
Rgb pixelAt(SDL_Surface* surface, int x, int y);
Uint8 alphaAt(SDL_Surface* surface, int x, int y);

// Starts the video library on the dummy driver with the program's video mode.
SDL_Surface* startDummyVideo();

// The colour as a surface of this format stores it (16-bit screens round).
Rgb asStoredIn(SDL_Surface* surface, Rgb colour);

// Standard error goes to a temporary file between these two calls.
int startCapture(std::FILE*& file);
std::string stopCapture(int savedFd, std::FILE* file);

// Captures what a piece of code writes to standard error.
template <typename Action> std::string captureStderr(Action action)
{
    std::FILE* file = nullptr;
    int saved = startCapture(file);
    action();
    return stopCapture(saved, file);
}
