#include "images/opaquespans.h"

#include "base/rowpieces.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using OwnedSurface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The library's blit of the whole image onto a surface of the target format
// filled with `background`, into `pixels` (rows of the image's width) where
// given; null when a surface cannot be had.
OwnedSurface blitOnto(SDL_Surface* image, const SDL_PixelFormat& target, Uint32 background, Uint16* pixels = nullptr)
{
    OwnedSurface onto(pixels ? SDL_CreateRGBSurfaceFrom(pixels, image->w, image->h, 16, image->w * 2, target.Rmask,
                                                        target.Gmask, target.Bmask, 0)
                             : SDL_CreateRGBSurface(SDL_SWSURFACE, image->w, image->h, 16, target.Rmask,
                                                    target.Gmask, target.Bmask, 0));
    if (!onto)
        return nullptr;
    SDL_FillRect(onto.get(), nullptr, background);
    SDL_Rect at = {0, 0, 0, 0};
    if (SDL_BlitSurface(image, nullptr, onto.get(), &at) < 0)
        return nullptr;
    return onto;
}

// The image locked while its pixels are read, however the reading ends.
struct SurfaceLock {
    explicit SurfaceLock(SDL_Surface* surface) : surface(surface), locked(SDL_LockSurface(surface) == 0) {}
    ~SurfaceLock()
    {
        if (locked)
            SDL_UnlockSurface(surface);
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;
    SDL_Surface* surface;
    bool locked;
};

const Uint16* rowOf(const SDL_Surface* surface, int y)
{
    return reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(surface->pixels) + size_t(y) * surface->pitch);
}

} // namespace

bool OpaqueSpans::build(SDL_Surface* image, const SDL_PixelFormat& target)
{
    *this = OpaqueSpans{};
    const Uint32 alpha = image->format->Amask;
    if (target.BytesPerPixel != 2 || image->format->BytesPerPixel != 4 || alpha == 0)
        return false;
    try {
        // Two blits, onto black and onto white: an opaque pixel must come out
        // the same on both and a transparent one must leave each background
        // as it was. The one onto black is then the copy kept, as it is.
        std::vector<Uint16> kept(size_t(image->w) * size_t(image->h));
        OwnedSurface onBlack = blitOnto(image, target, 0, kept.data());
        OwnedSurface onWhite = blitOnto(image, target, 0xFFFF);
        if (!onBlack || !onWhite)
            return false;
        return buildFrom(image, std::move(kept), *onBlack, *onWhite, target);
    } catch (const std::bad_alloc&) {
        *this = OpaqueSpans{};
        return false;
    }
}

bool OpaqueSpans::buildFrom(SDL_Surface* image, std::vector<Uint16> kept, const SDL_Surface& onBlack,
                            const SDL_Surface& onWhite, const SDL_PixelFormat& target)
{
    const Uint32 alpha = image->format->Amask;
    std::vector<Run> found;
    std::vector<Uint32> starts(size_t(image->h) + 1);
    const SurfaceLock lock(image);
    if (!lock.locked)
        return false;
    bool faithful = true;
    for (int y = 0; y < image->h && faithful; ++y) {
        starts[size_t(y)] = Uint32(found.size());
        const Uint32* source =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(image->pixels) + size_t(y) * image->pitch);
        const Uint16* black = rowOf(&onBlack, y);
        const Uint16* white = rowOf(&onWhite, y);
        bool inRun = false;
        for (int x = 0; x < image->w; ++x) {
            const Uint32 a = source[x] & alpha;
            const bool opaque = a == alpha;
            if (opaque ? black[x] != white[x] : a != 0 || black[x] != 0 || white[x] != 0xFFFF) {
                faithful = false;
                break;
            }
            if (opaque) {
                if (inRun)
                    ++found.back().length;
                else
                    found.push_back(Run{Uint16(x), 1});
            }
            inRun = opaque;
        }
    }
    if (!faithful)
        return false;
    starts[size_t(image->h)] = Uint32(found.size());
    width = image->w;
    height = image->h;
    redMask = target.Rmask;
    greenMask = target.Gmask;
    blueMask = target.Bmask;
    pixels = std::move(kept);
    runs = std::move(found);
    rowRuns = std::move(starts);
    flatRows.assign(size_t(height), false);
    for (int y = 0; y < height; ++y) {
        const Uint16* row = &pixels[size_t(y) * size_t(width)];
        flatRows[size_t(y)] = rowRuns[size_t(y)] == rowRuns[size_t(y) + 1]
                              || (rowWhole(y) && std::all_of(row, row + width, [row](Uint16 p) { return p == row[0]; }));
    }
    findStretches();
    return true;
}

void OpaqueSpans::findStretches()
{
    // Shorter ones seldom leave a whole piece as it was, and each one costs
    // the damage's account at every frame.
    constexpr int shortest = 2 * pieceColumns;
    constexpr Uint32 transparent = 0x10000; // no 16-bit pixel's value
    std::vector<Uint32> looks(static_cast<size_t>(width));
    rowStretches.assign(size_t(height) + 1, 0);
    for (int y = 0; y < height; ++y) {
        rowStretches[size_t(y)] = Uint32(longStretches.size());
        if (flatRows[size_t(y)])
            continue;
        std::fill(looks.begin(), looks.end(), transparent);
        const Uint16* row = &pixels[size_t(y) * size_t(width)];
        for (Uint32 r = rowRuns[size_t(y)]; r < rowRuns[size_t(y) + 1]; ++r)
            std::copy(row + runs[r].start, row + runs[r].start + runs[r].length, looks.begin() + runs[r].start);
        // The stretch at the row's start goes on from its end, where the
        // two look the same; it is kept at the start too (the first tile).
        int firstEnd = 1;
        while (firstEnd < width && looks[size_t(firstEnd)] == looks[0])
            ++firstEnd;
        for (int x = 0; x < width;) {
            int end = x + 1;
            while (end < width && looks[size_t(end)] == looks[size_t(x)])
                ++end;
            int length = end - x;
            if (end == width && x > 0 && looks[size_t(x)] == looks[0])
                length += firstEnd;
            if (length >= shortest)
                longStretches.push_back(Stretch{x, length});
            x = end;
        }
    }
    rowStretches[size_t(height)] = Uint32(longStretches.size());
}

bool OpaqueSpans::fits(const SDL_Surface* target) const
{
    const SDL_PixelFormat* format = target->format;
    return format->BytesPerPixel == 2 && format->Rmask == redMask && format->Gmask == greenMask
           && format->Bmask == blueMask;
}

void OpaqueSpans::copyTo(SDL_Surface* target, int x, int y) const
{
    const SDL_Rect& clip = target->clip_rect;
    const int left = std::max(x, int(clip.x)), right = std::min(x + width, clip.x + int(clip.w));
    const int top = std::max(y, int(clip.y)), bottom = std::min(y + height, clip.y + int(clip.h));
    if (left >= right || top >= bottom)
        return;
    const bool mustLock = SDL_MUSTLOCK(target);
    if (mustLock && SDL_LockSurface(target) < 0)
        return;
    // Image columns [from, to) are visible.
    const int from = left - x, to = right - x;
    // At the frame rate the image is out of the caches at each frame, and
    // each row's copies would wait for its first lines from memory: the
    // lines of a row a few ahead are asked for while this one is copied.
    constexpr int rowsAhead = 4;
    constexpr int pixelsInLine = 64 / sizeof(Uint16);
    for (int ty = top; ty < bottom; ++ty) {
        const int sy = ty - y;
        if (ty + rowsAhead < bottom) {
            const Uint16* ahead = &pixels[size_t(sy + rowsAhead) * size_t(width)];
            for (int at = from; at < to; at += pixelsInLine)
                __builtin_prefetch(ahead + at);
        }
        Uint16* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(target->pixels) + size_t(ty) * target->pitch);
        const Uint16* source = &pixels[size_t(sy) * size_t(width)];
        for (Uint32 r = rowRuns[size_t(sy)]; r < rowRuns[size_t(sy) + 1]; ++r) {
            const int start = std::max(int(runs[r].start), from);
            const int end = std::min(int(runs[r].start) + int(runs[r].length), to);
            if (runs[r].start >= to)
                break;
            if (start < end)
                std::memcpy(row + (x + start), source + start, size_t(end - start) * sizeof(Uint16));
        }
    }
    if (mustLock)
        SDL_UnlockSurface(target);
}

bool OpaqueSpans::rowWhole(int y) const
{
    if (y < 0 || y >= height)
        return false;
    const Uint32 first = rowRuns[size_t(y)];
    return rowRuns[size_t(y) + 1] == first + 1 && runs[first].start == 0 && runs[first].length == width;
}
