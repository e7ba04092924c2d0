#pragma once

// A box of the screen in plain memory, as the program's own put holds it:
// the scene's box alone, its rows as an X image of the display's depth lays
// them out, and whole rows put. The benchmark has the program's frame path
// draw into it without a display.

#include "display/framepath.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

class MemoryBox : public FrameTarget {
public:
    // `depth` 16: 5-6-5 in 2 bytes a pixel; 24: 8-8-8 in 4.
    MemoryBox(int width, int height, int depth);
    ~MemoryBox() override;
    MemoryBox(const MemoryBox&) = delete;
    MemoryBox& operator=(const MemoryBox&) = delete;

    const std::vector<Box>& boxes() const override { return box; }
    bool wholeRows(size_t) const override { return true; }
    const SDL_PixelFormat& format() const override { return *surface->format; }
    // Drawn into where the box is the canvas itself, as the program's image is then.
    SDL_Surface* drawable() const override { return canvasItself ? surface : nullptr; }
    bool open() override { return true; }
    ScreenPixels pixels(size_t) override { return {memory.get(), pitch(), surface->format->BytesPerPixel}; }
    void show(const Bands&, bool) override {}

    const std::uint8_t* frame() const { return memory.get(); }
    int pitch() const { return surface->pitch; }
    int bytesPerPixel() const { return surface->format->BytesPerPixel; }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::vector<Box> box;
    std::unique_ptr<std::uint8_t, Free> memory; // on a page, as shared memory lies
    SDL_Surface* surface;
    bool canvasItself;
};
