/*
 * Wraps one zeroed, page-aligned block of memory in an SDL surface, so drawing through the surface
 * and reading the raw bytes meet in the same pixels.
 */
#include "memorybox.h"

#include "base/screenmode.h"

#include <cstdlib>
#include <cstring>
#include <new>

MemoryBox::MemoryBox(int width, int height, int depth)
    : box{{0, 0, width, height}}, canvasItself(depth == 16 && width == screenWidth && height == screenHeight)
{
    const int bytes = depth == 16 ? 2 : 4;
    const int rowPitch = (width * bytes + 3) & ~3; // an X image's rows: 32-bit units
    // aligned_alloc wants a multiple of the alignment: 800 x 600 at 2 bytes is 960000, rounded up
    // to 962560.
    const size_t size = (size_t(rowPitch) * size_t(height) + 4095) & ~size_t(4095);
    memory.reset(static_cast<std::uint8_t*>(std::aligned_alloc(4096, size)));
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory.get(), 0, size);
    surface = depth == 16
                  ? SDL_CreateRGBSurfaceFrom(memory.get(), width, height, 16, rowPitch, 0xF800, 0x07E0, 0x001F, 0)
                  : SDL_CreateRGBSurfaceFrom(memory.get(), width, height, 32, rowPitch, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!surface)
        throw std::bad_alloc();
}

MemoryBox::~MemoryBox()
{
    SDL_FreeSurface(surface);
}
