#pragma once

// Turning 16-bit (5-6-5) canvas pixels into the screen's pixel values.

#include "display/columnshuffle.h"

#include <SDL.h>

// Turns canvas pixels into screen pixel values the way the library converts
// a 16-bit screen of its own: each channel widened by shifting (0x1F becomes
// 0xF8), then cut to the screen's channel size. That puts every kept source
// bit at a fixed target bit, so each channel is one mask and one shift,
// worked out once from the two formats: a few operations per pixel that the
// compiler turns into vector code, where a lookup table of every pixel value
// would cost a memory access per pixel. The moves come from the masks alone:
// the classic library tells a 10-bit channel's loss (8 - 10) as 254. A
// screen with an alpha channel (a 32-bit ARGB window) gets it opaque, or a
// compositor would show nothing of the window.
class PixelConverter {
public:
    PixelConverter(const SDL_PixelFormat& canvas, const SDL_PixelFormat& screen);
    Uint32 operator()(Uint32 pixel) const
    {
        return (((pixel & red.keep) << red.left) >> red.right) | (((pixel & green.keep) << green.left) >> green.right)
               | (((pixel & blue.keep) << blue.left) >> blue.right) | opaque;
    }

    // True for the screens most 24- and 32-bit displays have: 8-8-8 with
    // red at the top of 4 bytes (and alpha above it, or nothing), which
    // vector code converts eight pixels at a time.
    bool toXrgb8888() const { return xrgb8888; }
    // True where the screen's pixels are the canvas's own (5-6-5 into
    // 5-6-5): a copy.
    bool copies() const { return same; }

private:
    struct ChannelMove {
        Uint32 keep; // the canvas bits that reach the screen
        Uint32 left; // one of the two shifts is 0
        Uint32 right;
    };
    static ChannelMove move(Uint32 mask, Uint32 toMask);

    ChannelMove red, green, blue;
    Uint32 opaque; // the screen's alpha bits, all set
    bool xrgb8888;
    bool same;
};

// Converts `count` canvas pixels into screen values of 2 or 4 bytes (3-byte
// screens take 4-byte values, stored apart). With the vector path's own
// code into the common 8-8-8 screens, which takes half the instructions, and
// streaming around the caches where asked (`target` 16-byte aligned).
void convertRow(const Uint16* source, Uint16* target, int count, const PixelConverter& convert, VectorPath vectors,
                bool streaming);
void convertRow(const Uint16* source, Uint32* target, int count, const PixelConverter& convert, VectorPath vectors,
                bool streaming);
