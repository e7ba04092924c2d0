/*
 * Compares pictures in tests and converts them to and from image files. Comparison rounds both
 * sides to 5-6-5, and on a mismatch saves the two as PNG files for a person to look at. The BMP
 * writers go through SDL surfaces, while the xwd reader and the PNG writers handle the bytes
 * themselves, PNG with zlib for compression and checksums. The PNG writers all end in pngOf, which
 * wraps rows that are already compressed.
 */
#include "pictures.h"

#include "files.h"
#include "surfaces.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>

std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    // The casts make the channels print as numbers; a Uint8 would print as a character.
    return out << "(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}

Rgb to565(Rgb colour)
{
    // Clears the low bits without spreading the high ones into them, so white becomes (248, 252,
    // 248). Rounding twice gives the same as rounding once.
    return Rgb{Uint8(colour.r & 0xF8), Uint8(colour.g & 0xFC), Uint8(colour.b & 0xF8)};
}

Picture to565(const Picture& picture)
{
    Picture result = picture;
    for (Rgb& pixel : result.pixels)
        pixel = to565(pixel);
    return result;
}

Picture crop(const Picture& picture, int left, int top, int width, int height)
{
    // The part may touch the right and bottom edges, but one that goes past them throws instead of
    // being cut short.
    if (left < 0 || top < 0 || left + width > picture.width || top + height > picture.height)
        throw std::out_of_range("crop outside the picture");
    Picture part(width, height, black);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            part.at(x, y) = picture.at(left + x, top + y);
    return part;
}

namespace {

// Where the pictures of a failed compare go, named after the running test.
std::string keptPicturePath(const std::string& name, const std::string& which)
{
    // A variable that is set but empty counts as unset.
    const char* keep = std::getenv("PICTURE_TEST_KEEP");
    const std::string folder = keep && *keep ? keep : FULLSCR_BUILD_DIR "/tests/differing-pictures";
    std::filesystem::create_directories(folder);
    std::string test = "picture";
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    std::string file = test + "-" + name + "-" + which + ".png";
    // Names of parameterised tests contain slashes, which would otherwise point into folders that
    // do not exist: "Sizes/Scene.Draws/0" becomes "Sizes_Scene.Draws_0".
    std::replace(file.begin(), file.end(), '/', '_');
    return folder + "/" + file;
}

} // namespace

::testing::AssertionResult samePicture(const Picture& shown, const Picture& expected, const std::string& name)
{
    std::ostringstream failure;
    failure << name << ": ";
    // Sizes come first, because the pixel loop takes its bounds from expected and reads shown at
    // the same places.
    if (shown.width != expected.width || shown.height != expected.height) {
        failure << shown.width << " x " << shown.height << " instead of " << expected.width << " x " << expected.height;
    } else {
        int count = 0;
        std::ostringstream first;
        // count++ runs only for a pixel that differs, so all differences are counted but just the
        // first is described. Red values of 247 and 240 both round to 240 and count as equal.
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x)
                if (to565(shown.at(x, y)) != to565(expected.at(x, y)) && count++ == 0)
                    first << x << "," << y << ": " << to565(shown.at(x, y)) << " instead of "
                          << to565(expected.at(x, y));
        if (count == 0)
            return ::testing::AssertionSuccess();
        failure << count << " pixels differ, the first at " << first.str();
    }
    const std::string shownPath = keptPicturePath(name, "shown"), expectedPath = keptPicturePath(name, "expected");
    // Saved as they came, before rounding, so the files can show small differences that the
    // comparison passed over.
    writePng(shownPath, shown);
    writePng(expectedPath, expected);
    return ::testing::AssertionFailure() << failure.str() << "; kept " << shownPath << " and " << expectedPath;
}

// --- File formats ---------------------------------------------------------

namespace {

void saveBmp(SDL_Surface* surface, const std::string& path)
{
    // Takes over the surface. The result is kept so that the surface is freed before a failure
    // throws.
    const int result = SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (result != 0)
        throw std::runtime_error("cannot write " + path + ": " + SDL_GetError());
}

} // namespace

void writeBmp24(const std::string& path, const Picture& picture)
{
    // These masks put red in the lowest byte, which on a little-endian machine is the first of the
    // three, as the writes to p below expect.
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, picture.width, picture.height, 24,
                                                0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!surface)
        throw std::runtime_error(SDL_GetError());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.at(x, y);
            // Rows are reached through pitch because SDL pads them: 5 pixels take 15 bytes, but
            // the row takes 16.
            Uint8* p = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    saveBmp(surface, path);
}

void writeBmp8(const std::string& path, const Picture& picture)
{
    // Colours are listed in order of first appearance, so the first pixel's colour has index 0.
    std::vector<Rgb> palette;
    for (const Rgb& c : picture.pixels)
        if (std::find(palette.begin(), palette.end(), c) == palette.end())
            palette.push_back(c);
    // An index is one byte, so a 257th colour could not be told from the first.
    if (palette.size() > 256)
        throw std::runtime_error("too many colours for a paletted image");
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, picture.width, picture.height, 8, 0, 0, 0, 0);
    if (!surface)
        throw std::runtime_error(SDL_GetError());
    std::vector<SDL_Color> colours(256, SDL_Color{0, 0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = SDL_Color{palette[i].r, palette[i].g, palette[i].b, 0};
    // Unused entries repeat the first colour, so nothing else lies near pure blue.
    for (size_t i = palette.size(); i < 256; ++i)
        colours[i] = colours[0];
    SDL_SetColors(surface, colours.data(), 0, 256);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Always found, as the palette was gathered from these same pixels.
            auto found = std::find(palette.begin(), palette.end(), picture.at(x, y));
            static_cast<Uint8*>(surface->pixels)[y * surface->pitch + x] = Uint8(found - palette.begin());
        }
    saveBmp(surface, path);
}

Picture readBmp(const std::string& path)
{
    Surface surface(SDL_LoadBMP(path.c_str()));
    if (!surface)
        throw std::runtime_error("cannot read " + path + ": " + SDL_GetError());
    return pictureOf(surface.get());
}

namespace {

Uint32 bigEndian32(const std::string& bytes, size_t offset)
{
    // Makes an empty or cut-off dump throw instead of being read past its end.
    if (offset + 4 > bytes.size())
        throw std::runtime_error("truncated xwd file");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return Uint32(p[0]) << 24 | Uint32(p[1]) << 16 | Uint32(p[2]) << 8 | p[3];
}

Uint8 channel(Uint32 pixel, Uint32 mask)
{
    // A mask without bits has no lowest bit to find, and __builtin_ctz is undefined for 0.
    if (mask == 0)
        return 0;
    // The channel's bits become the top bits of a byte.
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    Uint32 value = (pixel & mask) >> shift;
    // A full 6-bit green, mask 0x07E0, is 63 after the shift and becomes 63 << 2 = 252, the same
    // value to565 gives. A 10-bit channel loses its two lowest bits instead.
    return Uint8(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

} // namespace

Picture readXwd(const std::string& bytes)
{
    Uint32 headerSize = bigEndian32(bytes, 0);
    Uint32 width = bigEndian32(bytes, 16);
    Uint32 height = bigEndian32(bytes, 20);
    Uint32 byteOrder = bigEndian32(bytes, 28);
    Uint32 bitsPerPixel = bigEndian32(bytes, 44);
    Uint32 bytesPerLine = bigEndian32(bytes, 48);
    Uint32 redMask = bigEndian32(bytes, 56);
    Uint32 greenMask = bigEndian32(bytes, 60);
    Uint32 blueMask = bigEndian32(bytes, 64);
    Uint32 colours = bigEndian32(bytes, 76);
    // The pixels follow the header and a colour table of 12 bytes an entry: a header of 120 bytes
    // and 256 colours put them at 120 + 3072 = 3192.
    size_t data = headerSize + size_t(colours) * 12;
    // Pixels that do not fill whole bytes, such as 4-bit ones, are refused because the loop below
    // builds each from bytes.
    if (bitsPerPixel % 8 != 0 || data + size_t(bytesPerLine) * height > bytes.size())
        throw std::runtime_error("unsupported or truncated xwd file");

    Picture shot(int(width), int(height), black);
    Uint32 bytesPerPixel = bitsPerPixel / 8;
    for (Uint32 y = 0; y < height; ++y)
        for (Uint32 x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + data + size_t(y) * bytesPerLine
                                                                   + size_t(x) * bytesPerPixel);
            // Byte order 0 means lowest byte first: the bytes 1F F8 make 0xF81F, while with
            // another order they make 0x1FF8.
            Uint32 pixel = 0;
            for (Uint32 i = 0; i < bytesPerPixel; ++i)
                pixel |= Uint32(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (bytesPerPixel - 1 - i));
            shot.at(int(x), int(y)) = {channel(pixel, redMask), channel(pixel, greenMask), channel(pixel, blueMask)};
        }
    return shot;
}

namespace {

void appendBigEndian32(std::string& out, Uint32 value)
{
    // PNG stores its numbers highest byte first, whatever the machine does: 0x01020304 goes out as
    // 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xFF));
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    appendBigEndian32(out, Uint32(data.size()));
    // Joined because the checksum covers the type and the data, while the length before them
    // counts the data alone.
    std::string body = std::string(type, 4) + data;
    out += body;
    appendBigEndian32(out, Uint32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A whole PNG file around its compressed rows: 8-bit RGB, or RGBA.
std::string pngOf(int width, int height, bool alpha, const std::string& compressedRows)
{
    std::string header;
    appendBigEndian32(header, Uint32(width));
    appendBigEndian32(header, Uint32(height));
    // The explicit length keeps the zero bytes, at which a plain string conversion would stop.
    header += std::string(alpha ? "\x08\x06\x00\x00\x00" : "\x08\x02\x00\x00\x00", 5); // deflate, no filter, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // PNG requires this order: the header first, and the empty end chunk last.
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressedRows);
    appendChunk(png, "IEND", "");
    return png;
}

void writePngRows(const std::string& path, int width, int height, bool alpha, const std::string& pixels)
{
    // The pixels must be packed without padding between rows. A 2 by 2 RGB picture has rows of 6
    // bytes, and raw grows to 14 with one filter byte for each row.
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // no filter
        raw.append(pixels, size_t(y) * rowBytes, rowBytes);
    }
    // compressBound gives the worst case, so one call has room enough. compress2 then sets
    // packedSize to the length really used, and the string is cut to that.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 9)
        != Z_OK)
        throw std::runtime_error("cannot compress " + path);
    packed.resize(packedSize);

    writeFile(path, pngOf(width, height, alpha, packed));
}

} // namespace

// Returns the bytes of a PNG whose pixels are all zero, thus fully clear. Feeding the same row
// again for each line means that a huge picture never has to be held uncompressed.
std::string blankRgbaPng(int width, int height)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    const std::string row(size_t(width) * 4 + 1, '\0'); // filter byte, then the pixels
    std::string compressed;
    char buffer[1 << 16];
    // The one extra pass brings no input and only finishes the stream.
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = last ? 0 : uInt(row.size());
        int status;
        // A full buffer may mean that more output is waiting, so deflate is called again until it
        // leaves room. On the last pass it must also report the end of the stream, or the data
        // would be incomplete.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return pngOf(width, height, true, compressed);
}

void writePng(const std::string& path, const Picture& picture)
{
    std::string pixels;
    for (const Rgb& c : picture.pixels)
        pixels += {char(c.r), char(c.g), char(c.b)};
    writePngRows(path, picture.width, picture.height, false, pixels);
}

// alpha needs one value for each pixel, in the order of picture.pixels. Colours are written even
// where alpha is 0, so a clear pixel can carry a colour that must not show.
void writePngWithAlpha(const std::string& path, const Picture& picture, const std::vector<std::uint8_t>& alpha)
{
    std::string pixels;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const Rgb& c = picture.pixels[i];
        pixels += {char(c.r), char(c.g), char(c.b), char(alpha[i])};
    }
    writePngRows(path, picture.width, picture.height, true, pixels);
}

const ColourKeyCase colourKeyCases[4] = {
    {"24-bit, key off", false, false},
    {"24-bit, key on", false, true},
    {"paletted, key off", true, false},
    {"paletted, key on", true, true},
};

// Looks only at whether the case is paletted; cases that differ just in the key get the same file.
void writeBmpFor(const ColourKeyCase& c, const std::string& path, const Picture& picture)
{
    c.paletted ? writeBmp8(path, picture) : writeBmp24(path, picture);
}
