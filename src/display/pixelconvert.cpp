#include "display/pixelconvert.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

#ifdef __SSE2__
// 5-6-5 into 8-8-8 with red at the top, eight pixels at a time: the 16-bit
// halves of the eight screen pixels made side by side, then interleaved.
// The number converted (a multiple of eight). Streaming needs a target
// 16-byte aligned.
int convertToXrgb8888(const Uint16* source, Uint32* target, int count, Uint32 opaque, bool streaming)
{
    const __m128i greenBits = _mm_set1_epi16(0x07E0), blueBits = _mm_set1_epi16(0x001F);
    const __m128i redByte = _mm_set1_epi16(0x00F8), alpha = _mm_set1_epi16(short(opaque >> 16));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        // Green to bits 10-15 and blue to 3-7 of the lower half; red to
        // bits 3-7 of the upper half (16 bits further up).
        const __m128i low = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(pixels, greenBits), 5),
                                         _mm_slli_epi16(_mm_and_si128(pixels, blueBits), 3));
        const __m128i high = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(pixels, 8), redByte), alpha);
        __m128i* at = reinterpret_cast<__m128i*>(target + x);
        if (streaming) {
            _mm_stream_si128(at, _mm_unpacklo_epi16(low, high));
            _mm_stream_si128(at + 1, _mm_unpackhi_epi16(low, high));
        } else {
            _mm_storeu_si128(at, _mm_unpacklo_epi16(low, high));
            _mm_storeu_si128(at + 1, _mm_unpackhi_epi16(low, high));
        }
    }
    return x;
}

// A copy of 16-bit pixels, streamed around the caches: the 16-byte blocks
// from the first aligned one. The number copied (a multiple of eight past
// the start's few). Streaming needs `target` and `source` alike aligned to
// pixels.
int copyStreamed(const Uint16* source, Uint16* target, int count)
{
    int x = 0;
    for (; x < count && (reinterpret_cast<uintptr_t>(target + x) & 15) != 0; ++x)
        target[x] = source[x];
    for (; x + 8 <= count; x += 8)
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)));
    return x;
}
#endif

// In blocks of a fixed size, which the compiler makes vector code of even
// at -O2, and the rest one by one. The scalar path takes one pixel at a
// time: the reference the vector paths are held to.
template <typename Pixel>
void convertPixels(const Uint16* __restrict source, Pixel* __restrict target, int count,
                   const PixelConverter& convert, VectorPath vectors, bool streaming)
{
    constexpr int block = 8;
    int x = 0;
#ifdef __SSE2__
    if constexpr (sizeof(Pixel) == 4)
        if (convert.toXrgb8888() && vectors >= VectorPath::sse2)
            x = convertToXrgb8888(source, target, count, convert(0), streaming);
    if constexpr (sizeof(Pixel) == 2)
        if (convert.copies() && vectors >= VectorPath::sse2 && streaming)
            x = copyStreamed(source, target, count);
#else
    (void)streaming;
#endif
    if (vectors >= VectorPath::sse2)
        for (; x + block <= count; x += block)
            for (int k = 0; k < block; ++k)
                target[x + k] = Pixel(convert(source[x + k]));
    for (; x < count; ++x)
        target[x] = Pixel(convert(source[x]));
}

} // namespace

void convertRow(const Uint16* source, Uint16* target, int count, const PixelConverter& convert, VectorPath vectors,
                bool streaming)
{
    convertPixels(source, target, count, convert, vectors, streaming);
}

void convertRow(const Uint16* source, Uint32* target, int count, const PixelConverter& convert, VectorPath vectors,
                bool streaming)
{
    convertPixels(source, target, count, convert, vectors, streaming);
}

PixelConverter::ChannelMove PixelConverter::move(Uint32 mask, Uint32 toMask)
{
    if (mask == 0 || toMask == 0)
        return {0, 0, 0};
    // A channel of `bits` bits at `shift`, as 8-bit values cut to `bits`
    // lose 8 - bits of theirs: negative for a channel of more than 8 bits.
    const int shift = __builtin_ctz(mask), loss = 8 - __builtin_popcount(mask);
    const int toShift = __builtin_ctz(toMask), toLoss = 8 - __builtin_popcount(toMask);
    // Bit k of the channel's value lands on bit k + loss - toLoss of the
    // screen's channel; the lowest bits fall off when it has fewer.
    const int dropped = toLoss > loss ? toLoss - loss : 0;
    const Uint32 keep = mask & ~((Uint32(1) << (shift + dropped)) - 1);
    const int by = toShift - shift + loss - toLoss;
    return {keep, Uint32(by > 0 ? by : 0), Uint32(by < 0 ? -by : 0)};
}

PixelConverter::PixelConverter(const SDL_PixelFormat& canvas, const SDL_PixelFormat& screen)
    : red(move(canvas.Rmask, screen.Rmask)), green(move(canvas.Gmask, screen.Gmask)),
      blue(move(canvas.Bmask, screen.Bmask)), opaque(screen.Amask),
      xrgb8888(canvas.Rmask == 0xF800 && canvas.Gmask == 0x07E0 && canvas.Bmask == 0x001F && screen.BytesPerPixel == 4
               && screen.Rmask == 0xFF0000 && screen.Gmask == 0xFF00 && screen.Bmask == 0xFF
               && (screen.Amask == 0 || screen.Amask == 0xFF000000)),
      same(canvas.BytesPerPixel == 2 && screen.BytesPerPixel == 2 && canvas.Rmask == screen.Rmask
           && canvas.Gmask == screen.Gmask && canvas.Bmask == screen.Bmask && screen.Amask == 0)
{
}
