#pragma once

// What the frames go to, in plain memory: a target for the picture's paths
// (display/framepath.h) without a display, in the pixel format of a real
// screen, with the scene's boxes in it.

#include "display/framepath.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

// A pixel format by its masks, as a screen's visual gives it.
struct MemoryFormat {
    const char* name;
    int bits;
    Uint32 red, green, blue, alpha;
};

constexpr MemoryFormat canvasLikeFormat{"Rgb565", 16, 0xF800, 0x07E0, 0x001F, 0};
constexpr MemoryFormat xrgbFormat{"Xrgb8888", 32, 0xFF0000, 0xFF00, 0xFF, 0};

class MemoryTarget : public FrameTarget {
public:
    // Filled with 0x5A, not the black a real target starts with: whatever
    // lies outside the boxes must stay as it was. `rowsWhole`: each band
    // written is to span its box; `drawnInto`: the paths may draw into it
    // straight (it must then have the canvas's size and format).
    MemoryTarget(const MemoryFormat& format, int width, int height, std::vector<Box> boxes, bool rowsWhole = false,
                 bool drawnInto = false)
        : surface(SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, format.bits, format.red, format.green,
                                       format.blue, format.alpha)),
          where(std::move(boxes)), rowsWhole(rowsWhole), drawnInto(drawnInto)
    {
        std::fill_n(static_cast<Uint8*>(surface->pixels), size_t(surface->pitch) * height, Uint8(0x5A));
    }
    ~MemoryTarget() override { SDL_FreeSurface(surface); }
    MemoryTarget(const MemoryTarget&) = delete;
    MemoryTarget& operator=(const MemoryTarget&) = delete;

    const std::vector<Box>& boxes() const override { return where; }
    bool wholeRows(size_t) const override { return rowsWhole; }
    const SDL_PixelFormat& format() const override { return *surface->format; }
    SDL_Surface* drawable() const override { return drawnInto ? surface : nullptr; }
    bool open() override { return true; }
    ScreenPixels pixels(size_t) override
    {
        return {static_cast<Uint8*>(surface->pixels), surface->pitch, surface->format->BytesPerPixel};
    }
    void show(const Bands&, bool) override {}

    // All of its pixels, as they are now.
    std::vector<Uint8> bytes() const
    {
        const Uint8* pixels = static_cast<const Uint8*>(surface->pixels);
        return {pixels, pixels + size_t(surface->pitch) * surface->h};
    }

    SDL_Surface* const surface;

private:
    std::vector<Box> where;
    bool rowsWhole;
    bool drawnInto;
};
