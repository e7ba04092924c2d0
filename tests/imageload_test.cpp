/*
 * Checks decoding from file bytes to packed ARGB pixels, and on from there to a display surface.
 * Most tests write a small picture into a scratch folder, run it through decodeFile, and compare
 * the result with the colours they started from, or with the expected refusal and size. The size
 * limits are also checked on their own, and a failed sprite load is judged by the line it prints.
 * The suite's video start comes before any test that makes a display surface.
 */
#include "images/imageload.h"
#include "images/sprite.h"

#include "support/pictures.h"
#include "support/process.h"
#include "support/surfaces.h"

#include <gtest/gtest.h>

namespace {

class ImageLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { screen = startDummyVideo(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    // Decodes a file from its bytes, as the trial child and the fuzzer do.
    static DecodeResult decodeFile(const std::string& path, bool colorKey, DecodedImage& image)
    {
        // Must outlive the stream: SDL_RWFromConstMem reads from this memory without copying it.
        const std::string bytes = readFile(path);
        SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        DecodeResult result = decodeImage(source, colorKey, image);
        if (source) // sdl12-compat makes none of no bytes
            SDL_RWclose(source);
        return result;
    }

    static SDL_Surface* screen;
    // Made anew for each test, as gtest builds one fixture per test, so file names can repeat
    // between tests.
    ScratchDir scratch;
};

SDL_Surface* ImageLoad::screen = nullptr;

// Packs a colour as ARGB with full alpha: {200, 100, 50} gives 0xFFC86432.
constexpr Uint32 opaque(Rgb c)
{
    return 0xFF000000u | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
}

TEST(ImageBounds, AreInclusiveOnEachSideAndInAll)
{
    // Two limits meet here: 8192 on a side and 4194304 pixels in all. Both 8192 x 512 and 2048 x
    // 2048 hit the total exactly; 8192 x 513 and 2049 x 2048 pass it with sides still in range,
    // while 8193 x 1 fails on its side alone.
    struct Case {
        int width, height;
        bool shown;
    } cases[] = {
        {1, 1, true},        {8192, 512, true},  {2048, 2048, true}, {8192, 1, true},   {1, 8192, true},
        {8193, 1, false},    {1, 8193, false},   {8192, 513, false}, {2049, 2048, false}, {0, 10, false},
        {10, 0, false},      {-5, 10, false},    {16383, 16383, false}, {60000, 60000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWorthShowing(c.width, c.height), c.shown) << c.width << " x " << c.height;
}

TEST_F(ImageLoad, DecodesToArgbWithTheKeyAsTransparency)
{
    // Red, pure blue, green; pure blue, white, dark blue.
    Picture picture(3, 2, pureBlue);
    picture.at(0, 0) = {255, 0, 0};
    picture.at(2, 0) = {0, 255, 0};
    picture.at(1, 1) = {255, 255, 255};
    picture.at(2, 1) = {0, 0, 200};
    for (const ColourKeyCase& c : colourKeyCases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file("image.bmp");
        writeBmpFor(c, path, picture);
        DecodedImage image;
        ASSERT_EQ(decodeFile(path, c.colorKey, image), DecodeResult::decoded);
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        // Asserted, not just expected, because the loop below indexes the pixels unchecked.
        ASSERT_EQ(image.pixels.size(), 6u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const Rgb source = picture.at(x, y);
                // A keyed pixel is 0 as a whole, its colour cleared along with its alpha. Without
                // the key, pure blue stays an opaque colour.
                const Uint32 expected = (c.colorKey && source == pureBlue) ? 0 : opaque(source);
                EXPECT_EQ(image.pixels[size_t(y) * 3 + x], expected) << "at " << x << "," << y;
            }
    }
}

TEST_F(ImageLoad, KeepsAlphaThroughToTheDisplayFormat)
{
    Picture picture(4, 1, Rgb{200, 100, 50});
    writePngWithAlpha(scratch.file("alpha.png"), picture, {0, 64, 200, 255});
    DecodedImage image;
    ASSERT_EQ(decodeFile(scratch.file("alpha.png"), false, image), DecodeResult::decoded);
    SDL_Surface* surface = toDisplayFormat(image);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 4);
    EXPECT_EQ(surface->h, 1);
    const Uint8 alphas[] = {0, 64, 200, 255};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(alphaAt(surface, x, 0), alphas[x]) << "at " << x;
        // A fully transparent pixel shows no colour, so only its alpha is compared.
        if (alphas[x]) {
            EXPECT_EQ(pixelAt(surface, x, 0), picture.at(x, 0)) << "at " << x;
        }
    }
    // The surface from toDisplayFormat belongs to the caller.
    SDL_FreeSurface(surface);
}

TEST_F(ImageLoad, RefusesWhatIsNoImageOrTooLarge)
{
    writeFile(scratch.file("text.bmp"), "this is text, not a picture");
    writeBmp24(scratch.file("wide.bmp"), Picture(8193, 1, black));
    struct Case {
        const char* name;
        std::string path;
        DecodeResult result;
        int width, height; // the size the refusal names
    } cases[] = {
        {"text", scratch.file("text.bmp"), DecodeResult::unreadable, 0, 0},
        {"no bytes at all", scratch.file("missing.bmp"), DecodeResult::unreadable, 0, 0},
        {"one pixel too wide", scratch.file("wide.bmp"), DecodeResult::tooLarge, 8193, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        EXPECT_EQ(decodeFile(c.path, true, image), c.result);
        // A refusal for size still reports the size it read, whereas unreadable input leaves 0 x
        // 0. Neither leaves any pixels.
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_TRUE(image.pixels.empty());
    }
}

// TGA has no mark of its own: the library reads it only when told, and the
// program tells it where no other format claims the file.
TEST_F(ImageLoad, ReadsTgaThoughItHasNoMark)
{
    // Uncompressed true colour, 24 bits, rows from the top: red, pure blue,
    // green; white, pure blue, dark blue.
    const Rgb pixels[] = {{255, 0, 0}, pureBlue, {0, 255, 0}, {255, 255, 255}, pureBlue, {0, 0, 200}};
    // Given as a list of bytes because a string built from a plain literal would end at the first
    // zero.
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20};
    // TGA stores each pixel as blue, green, red.
    for (const Rgb& c : pixels)
        tga += {char(c.b), char(c.g), char(c.r)};
    writeFile(scratch.file("image.tga"), tga);
    for (const bool colorKey : {false, true}) {
        SCOPED_TRACE(colorKey ? "pure blue keyed out" : "no key");
        DecodedImage image;
        ASSERT_EQ(decodeFile(scratch.file("image.tga"), colorKey, image), DecodeResult::decoded);
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        // The pixel count is not asserted here, so at() is what catches a short buffer.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(image.pixels.at(i), colorKey && pixels[i] == pureBlue ? 0 : opaque(pixels[i])) << "pixel " << i;
    }
}

// A sprite's line names its path as text from outside: escaped, and cut.
TEST_F(ImageLoad, ASpritesLineEchoesItsPathEscaped)
{
    const std::string folder = "odd\x1b[2J\nname";
    const std::string err = captureStderr([&] {
        const Sprite missing(folder + "/" + std::string(250, 'm') + ".bmp", false);
        EXPECT_FALSE(missing.isLoaded());
    });
    // The cut counts raw characters, before escaping: 12 for the folder, 1 for the slash and 187
    // of the m's make 200. The escapes then lengthen the printed text, as each of the two control
    // characters becomes four.
    EXPECT_EQ(err, "Failed to load image: odd\\x1b[2J\\x0aname/" + std::string(187, 'm') + "...\n");
}

TEST_F(ImageLoad, ConvertsOnlyAWholeImageOfAShownSize)
{
    // One pixel short of the 6 that 3 x 2 needs, at a size that is itself allowed. The next image
    // is the reverse: all 8193 pixels are there, so only its width can get it refused.
    DecodedImage tooFew{3, 2, std::vector<Uint32>(5)};
    DecodedImage tooWide{8193, 1, std::vector<Uint32>(8193)};
    DecodedImage empty;
    for (const DecodedImage* image : {&tooFew, &tooWide, &empty})
        EXPECT_EQ(toDisplayFormat(*image), nullptr) << image->width << " x " << image->height;
}

} // namespace
