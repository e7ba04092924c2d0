#include "display/columnshuffle.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define FULLSCR_SHUFFLE 1
#endif

#ifdef FULLSCR_SHUFFLE
// SSSE3's byte shuffle, in every x86-64 processor of the last fifteen years
// but not in the architecture's baseline that the program is built for:
// compiled for it alone, and used only where the processor has it.
__attribute__((target("ssse3"))) static inline __m128i widenedBlock(const Uint8* converted, const int* columns,
                                                                    const Uint8* shuffles, int bytes, int lanes,
                                                                    int block)
{
    const __m128i from =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(converted + size_t(columns[size_t(block * lanes)]) * bytes));
    const __m128i pattern =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + size_t(block) * shuffleBlockBytes));
    return _mm_shuffle_epi8(from, pattern);
}

__attribute__((target("ssse3"))) void shuffleBlocks(const Uint8* converted, Uint8* target, int pitch, int rows,
                                                     const int* columns, const Uint8* shuffles, int bytes,
                                                     int firstBlock, int endBlock, bool streaming)
{
    const int lanes = shuffleBlockBytes / bytes;
    if (streaming) {
        // Row after row, so each line is filled whole before the next: the
        // blocks are made again for each row, which costs less than the
        // lines left part-written between rows. Only the lines that lie
        // wholly within the blocks are streamed; the ones the blocks share
        // with pixels written otherwise take ordinary stores, as a line
        // streamed in part goes to memory at far more cost.
        constexpr uintptr_t line = 64;
        const int blocks = endBlock - firstBlock;
        for (int row = 0; row < rows; ++row) {
            Uint8* const first = target + size_t(row) * pitch + size_t(firstBlock) * shuffleBlockBytes;
            // The blocks before the first whole line, those of the whole
            // lines, and those after the last (blocks and lines alike
            // 16-byte aligned, so each block lies in one line).
            const uintptr_t start = reinterpret_cast<uintptr_t>(first);
            const uintptr_t wholeFrom = (start + line - 1) & ~(line - 1);
            const uintptr_t wholeTo = (start + uintptr_t(blocks) * shuffleBlockBytes) & ~(line - 1);
            const int streamFrom = wholeFrom < wholeTo ? int((wholeFrom - start) / shuffleBlockBytes) : blocks;
            const int streamTo = wholeFrom < wholeTo ? int((wholeTo - start) / shuffleBlockBytes) : blocks;
            __m128i* const at = reinterpret_cast<__m128i*>(first);
            int block = 0;
            for (; block < streamFrom; ++block)
                _mm_storeu_si128(at + block,
                                 widenedBlock(converted, columns, shuffles, bytes, lanes, firstBlock + block));
            for (; block < streamTo; ++block)
                _mm_stream_si128(at + block,
                                 widenedBlock(converted, columns, shuffles, bytes, lanes, firstBlock + block));
            for (; block < blocks; ++block)
                _mm_storeu_si128(at + block,
                                 widenedBlock(converted, columns, shuffles, bytes, lanes, firstBlock + block));
        }
        return;
    }
    for (int block = firstBlock; block < endBlock; ++block) {
        const __m128i blockPixels = widenedBlock(converted, columns, shuffles, bytes, lanes, block);
        Uint8* at = target + size_t(block) * shuffleBlockBytes;
        for (int row = 0; row < rows; ++row, at += pitch)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), blockPixels);
    }
}

bool canShuffle()
{
    return __builtin_cpu_supports("ssse3");
}
#else
void shuffleBlocks(const Uint8*, Uint8*, int, int, const int*, const Uint8*, int, int, int, bool) {}
bool canShuffle()
{
    return false;
}
#endif

// For each block of the box's rows, the shuffle that picks its pixels of
// `bytes` bytes from the block's first column on; empty unless every block
// finds its pixels within that many bytes.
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

