// The canvas's 5-6-5 values on screens the library's own blit does not
// cover: 10 bits a channel (where the classic library tells each channel's
// loss as 254) and 32-bit ARGB windows, whose alpha must be opaque.

#include "display/pixelcopy.h"

#include <gtest/gtest.h>


namespace {

// A format as the classic library fills it in, a channel's loss as a byte
// (8 - 10 wraps to 254): made here, as neither library makes every one of
// these surfaces the same way.
SDL_PixelFormat formatWith(int bits, Uint32 red, Uint32 green, Uint32 blue, Uint32 alpha)
{
    SDL_PixelFormat format{};
    format.BitsPerPixel = Uint8(bits);
    format.BytesPerPixel = Uint8((bits + 7) / 8);
    const Uint32 masks[] = {red, green, blue, alpha};
    Uint8* shifts[] = {&format.Rshift, &format.Gshift, &format.Bshift, &format.Ashift};
    Uint8* losses[] = {&format.Rloss, &format.Gloss, &format.Bloss, &format.Aloss};
    for (int i = 0; i < 4; ++i) {
        *shifts[i] = Uint8(masks[i] ? __builtin_ctz(masks[i]) : 0);
        *losses[i] = Uint8(8 - __builtin_popcount(masks[i]));
    }
    format.Rmask = red;
    format.Gmask = green;
    format.Bmask = blue;
    format.Amask = alpha;
    return format;
}

// A 5 or 6-bit channel value widened by shifting to `bits` bits, or cut to them.
Uint32 widened(Uint32 value, int from, int bits)
{
    return bits >= from ? value << (bits - from) : value >> (from - bits);
}

TEST(PixelConverter, WidensByShiftingIntoDeepChannelsAndSetsEveryAlphaBit)
{
    const SDL_PixelFormat canvas = formatWith(16, 0xF800, 0x07E0, 0x001F, 0);
    struct Case {
        const char* name;
        Uint32 red, green, blue, alpha;
        int bits; // a channel's
    } cases[] = {
        {"10-10-10", 0x3FF00000, 0xFFC00, 0x3FF, 0, 10},
        {"10-10-10 with 2 alpha bits", 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 10},
        {"ARGB", 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 8},
        {"ABGR", 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 8},
        {"5-5-5 with one alpha bit", 0x7C00, 0x3E0, 0x1F, 0x8000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SDL_PixelFormat screen = formatWith(c.alpha == 0x8000 ? 16 : 32, c.red, c.green, c.blue, c.alpha);
        const PixelConverter convert(canvas, screen);
        int differing = 0;
        for (Uint32 value = 0; value < 65536 && differing < 5; ++value) {
            const Uint32 r = widened(value >> 11, 5, c.bits), g = widened((value >> 5) & 0x3F, 6, c.bits),
                         b = widened(value & 0x1F, 5, c.bits);
            const Uint32 expected = (r << __builtin_ctz(c.red)) | (g << __builtin_ctz(c.green))
                                    | (b << __builtin_ctz(c.blue)) | c.alpha;
            if (convert(value) != expected && ++differing)
                ADD_FAILURE() << std::hex << "0x" << value << " becomes 0x" << convert(value) << ", not 0x" << expected;
        }
    }
}

} // namespace
