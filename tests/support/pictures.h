#pragma once

// Pictures in plain data: the one type the tests compare, draw fixtures in
// and read screenshots and screen dumps into; the file formats they come in
// and go out as; and the compare of a picture shown with one expected.

#include <gtest/gtest.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour);

constexpr Rgb black{0, 0, 0};
constexpr Rgb pureBlue{0, 0, 255};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // row by row

    Picture() = default;
    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    Rgb& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The colour at the 5-6-5 precision of the program's 16-bit screen: only the
// top 5, 6 and 5 bits of red, green and blue. How a library widens 5-6-5
// colours back to 8 bits (low bits clear, or filled from the high ones)
// then makes no difference.
Rgb to565(Rgb colour);
Picture to565(const Picture& picture);

// The part of `picture` at (left, top), `width` by `height`; it must lie inside.
Picture crop(const Picture& picture, int left, int top, int width, int height);

// Compares at 5-6-5 precision. On a difference, says how many pixels and
// where the first is, and keeps both pictures as PNGs, named after the test
// and `name`, in $PICTURE_TEST_KEEP or else the build's
// "tests/differing-pictures" folder.
::testing::AssertionResult samePicture(const Picture& shown, const Picture& expected, const std::string& name);

// --- File formats ---------------------------------------------------------

// Writes a 24-bit BMP; throws on failure.
void writeBmp24(const std::string& path, const Picture& picture);
// Writes an 8-bit paletted BMP; every colour of the picture goes into the
// palette. Throws on failure.
void writeBmp8(const std::string& path, const Picture& picture);
// Reads any BMP the video library reads, such as a screen dump of the driven clock.
Picture readBmp(const std::string& path);
// Reads an XWD file of a TrueColor or DirectColor screen, as xwd writes it.
Picture readXwd(const std::string& bytes);
// Writes an RGB PNG, for people to look at.
void writePng(const std::string& path, const Picture& picture);
// Writes an RGBA PNG with one alpha value per pixel.
void writePngWithAlpha(const std::string& path, const Picture& picture, const std::vector<std::uint8_t>& alpha);
// A PNG of the given size, all transparent black, compressed as it is
// written, so a huge image costs a few megabytes and no more memory.
std::string blankRgbaPng(int width, int height);

// --- Colour-key cases -------------------------------------------------------

// The kinds of file a colour key is tried on, with the key on and off: pure
// blue as a true colour and as a palette entry.
struct ColourKeyCase {
    const char* name;
    bool paletted;
    bool colorKey;
};
extern const ColourKeyCase colourKeyCases[4];

// Writes `picture` as the case's kind of BMP; throws on failure.
void writeBmpFor(const ColourKeyCase& c, const std::string& path, const Picture& picture);
