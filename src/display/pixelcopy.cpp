#include "display/pixelcopy.h"

#include "display/columnshuffle.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

template <int bytes> void store(Uint8* at, Uint32 value);
template <> void store<2>(Uint8* at, Uint32 value)
{
    *reinterpret_cast<Uint16*>(at) = Uint16(value);
}
template <> void store<3>(Uint8* at, Uint32 value)
{
    const int first = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0 : 2;
    const int step = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 1 : -1;
    at[first] = Uint8(value);
    at[first + step] = Uint8(value >> 8);
    at[first + 2 * step] = Uint8(value >> 16);
}
template <> void store<4>(Uint8* at, Uint32 value)
{
    *reinterpret_cast<Uint32*>(at) = value;
}

// Stores that go around the caches: the processor's streaming stores.
bool canStream(VectorPath vectors)
{
#ifdef __SSE2__
    return vectors >= VectorPath::sse2;
#else
    (void)vectors;
    return false;
#endif
}

// Whether `count` canvas pixels are the same in both rows: a whole piece
// in two vector compares.
bool samePixels(const Uint16* a, const Uint16* b, int count, VectorPath vectors)
{
#ifdef __SSE2__
    static_assert(Placement::pieceWidth == 16);
    if (count == Placement::pieceWidth && vectors >= VectorPath::sse2) {
        auto equal = [&](int at) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
        };
        return _mm_movemask_epi8(_mm_and_si128(equal(0), equal(8))) == 0xFFFF;
    }
#else
    (void)vectors;
#endif
    return std::memcmp(a, b, size_t(count) * 2) == 0;
}

// Widens converted canvas pixels into the box's columns `left` to `right`
// of `rows` rows `pitch` bytes apart: the whole blocks in between by their
// shuffles, the ends (and everything, without shuffles) one pixel at a time.
template <int bytes, typename Pixel>
void widenSpan(const Pixel* converted, Uint8* target, int pitch, int rows, int left, int right,
               const Placement& placement, bool streaming)
{
    const std::vector<Uint8>& shuffles = bytes == 2 ? placement.shuffles2 : placement.shuffles4;
    auto onePixel = [&](int x) {
        const Pixel value = converted[size_t(placement.columns[size_t(x)])];
        for (int row = 0; row < rows; ++row)
            store<bytes>(target + size_t(row) * pitch + size_t(x) * bytes, value);
    };
    int x = left;
    if (bytes != 3 && !shuffles.empty()) {
        constexpr int lanes = Placement::blockBytes / (bytes == 3 ? 4 : bytes);
        for (; x < right && x % lanes != 0; ++x)
            onePixel(x);
        const int firstBlock = x / lanes, endBlock = right / lanes;
        if (firstBlock < endBlock) {
            shuffleBlocks(reinterpret_cast<const Uint8*>(converted), target, pitch, rows, placement.columns.data(),
                          shuffles.data(), bytes, firstBlock, endBlock, streaming, placement.vectors);
            x = endBlock * lanes;
        }
    } else if (rows > 1) {
        // Each row written once, and copied.
        for (; x < right; ++x)
            store<bytes>(target + size_t(x) * bytes, converted[size_t(placement.columns[size_t(x)])]);
        for (int row = 1; row < rows; ++row)
            std::memcpy(target + size_t(row) * pitch + size_t(left) * bytes, target + size_t(left) * bytes,
                        size_t(right - left) * bytes);
        return;
    }
    for (; x < right; ++x)
        onePixel(x);
}

// Notes the box columns `left` to `right` of `height` rows from `top` as
// written: they join the last band when it ends just above them and spans
// nearly the same columns (a few rectangles each frame, and little put
// that did not change), else start a band of their own.
void addBand(std::vector<Box>& bands, int left, int top, int right, int height)
{
    constexpr int slack = 64; // box columns put unchanged, at most, on either side
    if (!bands.empty()) {
        Box& last = bands.back();
        const int lastRight = last.x + last.width;
        if (last.y + last.height == top && std::abs(last.x - left) <= slack && std::abs(lastRight - right) <= slack) {
            last.x = std::min(last.x, left);
            last.width = std::max(lastRight, right) - last.x;
            last.height += height;
            return;
        }
    }
    bands.push_back({left, top, right - left, height});
}

// Goes through the box's rows in runs that show the same canvas row, and
// writes the pieces of that row which changed since they were last shown.
template <int bytes>
void putRows(const CanvasPixels& canvas, const ScreenPixels& screen, const Placement& placement,
             const PixelConverter& convert, const Uint8* shown, std::vector<Box>* bands, ConvertedRow& row)
{
    using Pixel = std::conditional_t<bytes == 2, Uint16, Uint32>;
    const Box& box = placement.box;
    const int width = canvas.width;
    const int pieces = int(placement.pieceStarts.size()) - 1;
    const bool known = shown != nullptr;
    // Straight into the screen when the box is as wide as the canvas, else
    // into a row of its own that the box's columns are picked from.
    const bool direct = box.width == width && bytes != 3;
    // With a block's worth beyond the canvas's width, read by the shuffles
    // and never shown; not needed straight into the screen (a put may be of
    // one strip of many, each its own call).
    std::vector<Pixel>& kept = [&row]() -> std::vector<Pixel>& {
        if constexpr (bytes == 2)
            return row.narrow;
        else
            return row.wide;
    }();
    const size_t length = size_t(width) + Placement::blockBytes / sizeof(Pixel);
    if (!direct && kept.size() < length)
        kept.resize(length);
    Pixel* const converted = kept.data();
    Uint8* boxTop = screen.pixels + size_t(box.y) * screen.pitch + size_t(box.x) * bytes;
    // Stores that go around the caches, where the rows are aligned for
    // them. The image is read by the X server next, not by the program;
    // stores through the caches would first read each line they fill from
    // memory, and push out the program's own data. The widening shuffles
    // stream only the lines they fill whole; the conversion straight into
    // the screen streams only the runs that fill the lines they write, as
    // lines left part-written cost those stores far more.
    const bool aligned = ((reinterpret_cast<uintptr_t>(boxTop) | uintptr_t(screen.pitch)) & 15) == 0;
    const bool streaming = canStream(placement.vectors) && aligned;
    // Converted straight into the screen or widened by the shuffles, each
    // run is written out to the ends of the lines it touches (the canvas's
    // pixels there are drawn: see putReach), so that every line is streamed
    // whole: a line left part-written costs a read of it from memory first,
    // more than the line's writing.
    constexpr uintptr_t line = 64;
    const bool linesAligned = ((reinterpret_cast<uintptr_t>(boxTop) | uintptr_t(screen.pitch)) & (line - 1)) == 0;
    const bool shuffled = bytes != 3 && !(bytes == 2 ? placement.shuffles2 : placement.shuffles4).empty();
    const int lineStep = (direct || shuffled) && bytes != 3 && streaming && linesAligned ? int(line) / bytes : 0;

    // The pieces of canvas row y that the frame may have changed.
    const std::uint64_t rowMask = pieces >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << pieces) - 1;
    auto marked = [&canvas](int y) { return canvas.changed ? (*canvas.changed)[size_t(y)] : ~std::uint64_t{0}; };

    // The box rows that show the canvas rows held.
    const int lastRow = canvas.firstRow + canvas.height;
    const auto firstShown = std::lower_bound(placement.rows.begin(), placement.rows.end(), canvas.firstRow);
    int y = int(firstShown - placement.rows.begin());
    while (y < box.height && placement.rows[size_t(y)] < lastRow) {
        const int sourceY = placement.rows[size_t(y)];
        int repeats = 1;
        while (y + repeats < box.height && placement.rows[size_t(y + repeats)] == sourceY)
            ++repeats;
        // The pieces of the row to write: those the frame may have changed
        // (all of a canvas too wide to tell them), less those that compare
        // the same as shown.
        std::uint64_t runs = pieces > 64 ? ~std::uint64_t{0} : rowMask & marked(sourceY);
        if (runs == 0) {
            y += repeats;
            continue;
        }
        const size_t rowAt = size_t(sourceY - canvas.firstRow) * canvas.pitch;
        const Uint16* source = reinterpret_cast<const Uint16*>(canvas.pixels + rowAt);
        Uint8* target = boxTop + size_t(y) * screen.pitch;
        if (known && pieces <= 64) {
            const Uint16* before = reinterpret_cast<const Uint16*>(shown + rowAt);
            for (std::uint64_t left = runs; left != 0; left &= left - 1) {
                const int piece = __builtin_ctzll(left);
                const int from = piece * Placement::pieceWidth;
                if (samePixels(source + from, before + from, std::min(Placement::pieceWidth, width - from),
                               placement.vectors))
                    runs &= ~(std::uint64_t{1} << piece);
            }
        }
        // Where the runs are written in whole lines, those only a piece
        // apart are one.
        if (lineStep)
            runs |= (runs << 1) & (runs >> 1);
        int rowLeft = box.width, rowRight = 0;
        while (runs != 0) {
            // A run of pieces, converted in one go.
            const int piece = __builtin_ctzll(runs);
            const std::uint64_t rest = ~(runs >> piece);
            // All the pieces on to the row's end, or up to the first not.
            const int end = rest == 0 ? pieces : piece + __builtin_ctzll(rest);
            runs = rest == 0 ? 0 : runs & ~((std::uint64_t{1} << end) - 1);
            int from = piece * Placement::pieceWidth;
            int count = std::min(end * Placement::pieceWidth, width) - from;
            int left = placement.pieceStarts[size_t(piece)], right = placement.pieceStarts[size_t(end)];
            if (lineStep && left < right) {
                left -= left % lineStep;
                right = std::min(box.width, (right + lineStep - 1) / lineStep * lineStep);
            }
            if (lineStep && direct) {
                from = left;
                count = right - left;
            } else if (lineStep && left < right) {
                // Converted in whole blocks of eight, as the vector code
                // converts them (each run's last few one at a time cost more
                // than the block's spare pixels).
                from = placement.columns[size_t(left)] & ~7;
                count = std::min(width, (placement.columns[size_t(right - 1)] + 8) & ~7) - from;
            }
            if (direct) {
                // Streamed where the run fills the lines it writes.
                const bool fillsLines = (piece == 0 && end == pieces) || lineStep;
                convertRow(source + from, reinterpret_cast<Pixel*>(target) + from, count, convert, placement.vectors,
                           streaming && fillsLines);
                for (int again = 1; again < repeats; ++again)
                    std::memcpy(target + size_t(again) * screen.pitch + size_t(left) * bytes,
                                target + size_t(left) * bytes, size_t(right - left) * bytes);
            } else if (left < right) {
                convertRow(source + from, converted + from, count, convert, placement.vectors, false);
                widenSpan<bytes>(converted, target, screen.pitch, repeats, left, right, placement, streaming);
            }
            rowLeft = std::min(rowLeft, left);
            rowRight = std::max(rowRight, right);
        }
        if (placement.wholeRows && rowLeft < rowRight)
            rowLeft = 0, rowRight = box.width;
        if (bands && rowLeft < rowRight)
            addBand(*bands, box.x + rowLeft, box.y + y, box.x + rowRight, repeats);
        y += repeats;
    }
#ifdef __SSE2__
    if (streaming)
        _mm_sfence(); // the streamed stores seen before the image is handed over
#endif
}

} // namespace

void putCanvas(const CanvasPixels& canvas, const ScreenPixels& screen, const Placement& placement,
               const PixelConverter& convert, const Uint8* shown, std::vector<Box>* bands, ConvertedRow& row)
{
    switch (screen.bytesPerPixel) {
    case 2:
        putRows<2>(canvas, screen, placement, convert, shown, bands, row);
        break;
    case 3:
        putRows<3>(canvas, screen, placement, convert, shown, bands, row);
        break;
    case 4:
        putRows<4>(canvas, screen, placement, convert, shown, bands, row);
        break;
    default:
        break;
    }
}

void putCanvas(const CanvasPixels& canvas, const ScreenPixels& screen, const Placement& placement,
               const PixelConverter& convert, const Uint8* shown, std::vector<Box>* bands)
{
    ConvertedRow row;
    putCanvas(canvas, screen, placement, convert, shown, bands, row);
}
