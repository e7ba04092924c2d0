#include "display/columnshuffle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FULLSCR_X86 1
#endif

// SSSE3 and AVX2 are in most x86-64 processors of the last fifteen and ten
// years, but not in the architecture's baseline that the program is built
// for: their code is compiled for them alone (the target attributes), and
// run only where the processor has them. SSE2 alone has no byte shuffle:
// its blocks are made as plain C++ makes them.

namespace {

// What every path reads: the converted row of `bytes`-byte pixels, the
// canvas column each box pixel shows, and each block's shuffle. The pixel
// size is fixed at compile time, so a column is an address's scale.
template <int bytes> struct Blocks {
    static constexpr int lanes = shuffleBlockBytes / bytes; // pixels in a block
    const Uint8* converted;
    const int* columns;
    const Uint8* shuffles;

    const Uint8* from(int block) const { return converted + std::ptrdiff_t(columns[size_t(block) * lanes]) * bytes; }
    const Uint8* pattern(int block) const { return shuffles + size_t(block) * shuffleBlockBytes; }
};

// Each byte picked as the shuffle instruction picks it: by the low four
// bits of its index (the shuffles have no others).
template <int bytes> void makeBlock(const Blocks<bytes> b, int block, Uint8* out)
{
    const Uint8* from = b.from(block);
    const Uint8* pattern = b.pattern(block);
    for (int i = 0; i < shuffleBlockBytes; ++i)
        out[i] = from[pattern[i] & 15];
}

// Each path writes blocks `first` to `end` either side by side from `at`
// (the place of block `first`: one row), or each made once and stored in
// `rows` rows from `target` (the place of block 0 in the first row).
template <int bytes> void rowScalar(const Blocks<bytes> b, Uint8* at, int first, int end)
{
    for (int block = first; block < end; ++block, at += shuffleBlockBytes)
        makeBlock(b, block, at);
}

template <int bytes> void columnsScalar(const Blocks<bytes> b, Uint8* target, int pitch, int rows, int first, int end)
{
    for (int block = first; block < end; ++block) {
        Uint8 made[shuffleBlockBytes];
        makeBlock(b, block, made);
        Uint8* at = target + size_t(block) * shuffleBlockBytes;
        for (int row = 0; row < rows; ++row, at += pitch)
            std::memcpy(at, made, sizeof made);
    }
}

#ifdef FULLSCR_X86
// Streamed stores need `at` aligned to their size.
template <bool stream> __attribute__((target("sse2"))) inline void store16(Uint8* at, __m128i pixels)
{
    stream ? _mm_stream_si128(reinterpret_cast<__m128i*>(at), pixels)
           : _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pixels);
}

template <bool stream> __attribute__((target("avx2"))) inline void store32(Uint8* at, __m256i pixels)
{
    stream ? _mm256_stream_si256(reinterpret_cast<__m256i*>(at), pixels)
           : _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), pixels);
}

// SSSE3: a block a step.
template <int bytes> __attribute__((target("ssse3"))) inline __m128i shuffledBlock(const Blocks<bytes> b, int block)
{
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.from(block)));
    return _mm_shuffle_epi8(from, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.pattern(block))));
}

template <bool stream, int bytes>
__attribute__((target("ssse3"))) void rowSsse3(const Blocks<bytes> b, Uint8* at, int first, int end)
{
    for (int block = first; block < end; ++block, at += shuffleBlockBytes)
        store16<stream>(at, shuffledBlock(b, block));
}

template <int bytes>
__attribute__((target("ssse3"))) void columnsSsse3(const Blocks<bytes> b, Uint8* target, int pitch, int rows,
                                                   int first, int end)
{
    for (int block = first; block < end; ++block) {
        const __m128i pixels = shuffledBlock(b, block);
        Uint8* at = target + size_t(block) * shuffleBlockBytes;
        for (int row = 0; row < rows; ++row, at += pitch)
            store16<false>(at, pixels);
    }
}

// AVX2: two blocks a step, each half of the register from its own first
// column (the byte shuffle stays within each half); their two shuffles lie
// side by side.
template <int bytes> __attribute__((target("avx2"))) inline __m256i shuffledPair(const Blocks<bytes> b, int block)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.from(block)));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.from(block + 1)));
    const __m256i from = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    return _mm256_shuffle_epi8(from, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.pattern(block))));
}

template <bool stream, int bytes>
__attribute__((target("avx2"))) void rowAvx2(const Blocks<bytes> b, Uint8* at, int first, int end)
{
    int block = first;
    for (; block + 2 <= end; block += 2, at += 2 * shuffleBlockBytes)
        store32<stream>(at, shuffledPair(b, block));
    if (block < end)
        store16<stream>(at, shuffledBlock(b, block));
}

template <int bytes>
__attribute__((target("avx2"))) void columnsAvx2(const Blocks<bytes> b, Uint8* target, int pitch, int rows, int first,
                                                 int end)
{
    int block = first;
    for (; block + 2 <= end; block += 2) {
        const __m256i pixels = shuffledPair(b, block);
        Uint8* at = target + size_t(block) * shuffleBlockBytes;
        for (int row = 0; row < rows; ++row, at += pitch)
            store32<false>(at, pixels);
    }
    if (block < end)
        columnsSsse3(b, target, pitch, rows, block, end);
}
#endif

// Streamed only where `stream`: `at` then lies on a cache line, and the
// blocks fill whole lines.
template <int bytes> void writeRow(VectorPath path, const Blocks<bytes> b, Uint8* at, int first, int end, bool stream)
{
#ifdef FULLSCR_X86
    if (path == VectorPath::avx2)
        return stream ? rowAvx2<true>(b, at, first, end) : rowAvx2<false>(b, at, first, end);
    if (path == VectorPath::ssse3)
        return stream ? rowSsse3<true>(b, at, first, end) : rowSsse3<false>(b, at, first, end);
#endif
    (void)path, (void)stream;
    rowScalar(b, at, first, end);
}

template <int bytes>
void widen(const Blocks<bytes> b, Uint8* target, int pitch, int rows, int firstBlock, int endBlock, bool streaming,
           VectorPath path)
{
    if (!streaming) {
#ifdef FULLSCR_X86
        if (path == VectorPath::avx2)
            return columnsAvx2(b, target, pitch, rows, firstBlock, endBlock);
        if (path == VectorPath::ssse3)
            return columnsSsse3(b, target, pitch, rows, firstBlock, endBlock);
#endif
        return columnsScalar(b, target, pitch, rows, firstBlock, endBlock);
    }
    // Row after row, so each line is filled whole before the next: the
    // blocks are made again for each row, which costs less than the lines
    // left part-written between rows. Only the lines that lie wholly within
    // the blocks are streamed; the ones the blocks share with pixels written
    // otherwise take ordinary stores, as a line streamed in part goes to
    // memory at far more cost.
    constexpr uintptr_t line = 64;
    const int blocks = endBlock - firstBlock;
    for (int row = 0; row < rows; ++row) {
        Uint8* const first = target + size_t(row) * size_t(pitch) + size_t(firstBlock) * shuffleBlockBytes;
        // The blocks before the first whole line, those of the whole lines,
        // and those after the last (blocks and lines alike 16-byte aligned,
        // so each block lies in one line).
        const uintptr_t start = reinterpret_cast<uintptr_t>(first);
        const uintptr_t wholeFrom = (start + line - 1) & ~(line - 1);
        const uintptr_t wholeTo = (start + uintptr_t(blocks) * shuffleBlockBytes) & ~(line - 1);
        const int streamFrom = wholeFrom < wholeTo ? int((wholeFrom - start) / shuffleBlockBytes) : blocks;
        const int streamTo = wholeFrom < wholeTo ? int((wholeTo - start) / shuffleBlockBytes) : blocks;
        if (streamFrom > 0)
            writeRow(path, b, first, firstBlock, firstBlock + streamFrom, false);
        writeRow(path, b, first + size_t(streamFrom) * shuffleBlockBytes, firstBlock + streamFrom,
                 firstBlock + streamTo, true);
        if (firstBlock + streamTo < endBlock)
            writeRow(path, b, first + size_t(streamTo) * shuffleBlockBytes, firstBlock + streamTo, endBlock, false);
    }
}

} // namespace

bool canShuffle()
{
    return processorHas(VectorPath::ssse3);
}

void shuffleBlocks(const Uint8* converted, Uint8* target, int pitch, int rows, const int* columns,
                   const Uint8* shuffles, int bytes, int firstBlock, int endBlock, bool streaming, VectorPath path)
{
    if (bytes == 2)
        widen(Blocks<2>{converted, columns, shuffles}, target, pitch, rows, firstBlock, endBlock, streaming, path);
    else if (bytes == 4)
        widen(Blocks<4>{converted, columns, shuffles}, target, pitch, rows, firstBlock, endBlock, streaming, path);
}

void shuffleBlocks(const Uint8* converted, Uint8* target, int pitch, int rows, const int* columns,
                   const Uint8* shuffles, int bytes, int firstBlock, int endBlock, bool streaming)
{
    shuffleBlocks(converted, target, pitch, rows, columns, shuffles, bytes, firstBlock, endBlock, streaming,
                  fastestVectorPath());
}

std::vector<Uint8> blockShuffles(const std::vector<int>& columns, int bytes)
{
    const int lanes = shuffleBlockBytes / bytes;
    const size_t blocks = columns.size() / size_t(lanes);
    std::vector<Uint8> shuffles(blocks * shuffleBlockBytes);
    for (size_t block = 0; block < blocks; ++block) {
        const int first = columns[block * size_t(lanes)];
        for (int lane = 0; lane < lanes; ++lane) {
            const int offset = columns[block * size_t(lanes) + size_t(lane)] - first;
            if (offset < 0 || offset >= lanes)
                return {};
            for (int byte = 0; byte < bytes; ++byte)
                shuffles[block * shuffleBlockBytes + size_t(lane * bytes + byte)] = Uint8(offset * bytes + byte);
        }
    }
    return shuffles;
}
