#pragma once

#include <SDL.h>

#include <vector>

// An image kept in a 16-bit target format together with, per row, its runs of
// opaque pixels, so that drawing it is a few memcpy calls a row. This is what
// run-length encoding gives the classic library's blit, at less cost;
// sdl12-compat ignores that encoding and blends every pixel of the image on
// every blit.
//
// Only an image whose pixels are all fully opaque or fully transparent can be
// kept so; the pixels are the ones the library's own blit writes onto a
// surface of the target format, taken from such a blit at load time.
class OpaqueSpans {
public:
    struct Run {
        Uint16 start; // first pixel of the run in its row
        Uint16 length;
    };

    // Builds the spans of `image` (32 bits with alpha) for targets of the
    // `target` format. False, leaving the spans empty, when the target format
    // is not 16-bit, when the image has a pixel of partial alpha, when there is
    // no memory for the copy, or when the library's blit of an opaque pixel
    // depends on what lay beneath it: the library's blit is then the only
    // faithful one.
    bool build(SDL_Surface* image, const SDL_PixelFormat& target);

    // True when `target` has the pixel format the spans were built for.
    bool fits(const SDL_Surface* target) const;

    // Copies the opaque runs with the image's top-left corner at (x, y),
    // clipped to the target's clip rectangle as the library clips a blit.
    // The target must fit (see fits()).
    void copyTo(SDL_Surface* target, int x, int y) const;

    bool empty() const { return width == 0; }

    // True when row y is one run across the whole image: every pixel of it
    // opaque. False for every row of empty spans.
    bool rowWhole(int y) const;

    // True when row y looks the same wherever the image is moved along a
    // row of its tiles: no pixel of it opaque, or every one opaque and of
    // one value. False for every row of empty spans.
    bool rowFlat(int y) const { return y >= 0 && y < height && flatRows[size_t(y)]; }

    // A stretch of a row whose pixels all look the same: of one value, or
    // all transparent. Where the image moves along the row by less than the
    // stretch's length, the rest of it shows what it showed. One that reaches
    // the row's end goes on at its start, as a layer's tiles follow one
    // another: `start + length` may pass the width.
    struct Stretch {
        int start;
        int length;
    };
    struct Stretches {
        const Stretch* first;
        const Stretch* last;
        const Stretch* begin() const { return first; }
        const Stretch* end() const { return last; }
    };
    // Row y's stretches long enough to leave a whole piece of a row as it
    // was (rowpieces.h), left to right; none for a flat row, or a row of
    // empty spans.
    Stretches stretches(int y) const
    {
        if (y < 0 || y >= height)
            return {nullptr, nullptr};
        return {longStretches.data() + rowStretches[size_t(y)], longStretches.data() + rowStretches[size_t(y) + 1]};
    }

private:
    // build() past its blits, of which the one onto black is `kept`'s
    // pixels; throws std::bad_alloc when the spans cannot be had.
    bool buildFrom(SDL_Surface* image, std::vector<Uint16> kept, const SDL_Surface& onBlack,
                   const SDL_Surface& onWhite, const SDL_PixelFormat& target);
    void findStretches();

    int width = 0;
    int height = 0;
    Uint32 redMask = 0, greenMask = 0, blueMask = 0;
    std::vector<Uint16> pixels; // width * height, the transparent ones 0
    std::vector<Run> runs; // every row's runs, row after row, left to right
    std::vector<Uint32> rowRuns; // height + 1 entries: row y's runs are [rowRuns[y], rowRuns[y + 1])
    std::vector<bool> flatRows;  // height entries
    std::vector<Stretch> longStretches; // every row's, row after row
    std::vector<Uint32> rowStretches;   // height + 1 entries, as rowRuns
};
