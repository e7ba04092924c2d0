// A sprite's own opaque-span copy against the library's blit: every pixel the
// copy writes, or leaves, must be what the library's blit of the same image
// writes onto the same target, wherever the image is put and however the
// target clips it. The targets start as noise, so a pixel the library would
// blend with what lay beneath shows as a difference.

#include "images/sprite.h"

#include "support/pictures.h"
#include "support/process.h"
#include "support/surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int imageWidth = 37, imageHeight = 23;
constexpr int targetWidth = 64, targetHeight = 48;

// Colours from the whole 8-bit range (so the copy must round as the library
// does), with pure blue in runs of every kind: at a row's start and end, one
// pixel wide, a whole row, and none at all in the last row.
Picture keyedPattern()
{
    std::mt19937 random(21);
    Picture picture(imageWidth, imageHeight, black);
    for (Rgb& pixel : picture.pixels)
        pixel = {Uint8(random()), Uint8(random()), Uint8(random() % 255)}; // never pure blue by chance
    for (int y = 0; y < imageHeight - 1; ++y)
        for (int x = 0; x < imageWidth; ++x)
            if (y == 3 || (x * 7 + y * 3) % (5 + y % 4) == 0 || x < y % 3 || x >= imageWidth - y % 5)
                picture.at(x, y) = pureBlue;
    return picture;
}

Surface noisyTarget(int bits, Uint32 rmask, Uint32 gmask, Uint32 bmask, unsigned seed)
{
    Surface target(SDL_CreateRGBSurface(SDL_SWSURFACE, targetWidth, targetHeight, bits, rmask, gmask, bmask, 0));
    if (!target)
        return target;
    std::mt19937 random(seed);
    Uint8* bytes = static_cast<Uint8*>(target->pixels);
    for (size_t i = 0; i < size_t(target->pitch) * targetHeight; ++i)
        bytes[i] = Uint8(random());
    return target;
}

Surface noisyCanvas(unsigned seed)
{
    const SDL_PixelFormat* screen = SDL_GetVideoSurface()->format;
    return noisyTarget(16, screen->Rmask, screen->Gmask, screen->Bmask, seed);
}

bool sameBytes(SDL_Surface* a, SDL_Surface* b)
{
    return a->pitch == b->pitch && std::memcmp(a->pixels, b->pixels, size_t(a->pitch) * a->h) == 0;
}

class OpaqueSpansTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startDummyVideo(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    ScratchDir scratch;
};

TEST_F(OpaqueSpansTest, CopyWritesWhatTheLibrarysBlitWritesAtEveryEdge)
{
    const std::string path = scratch.file("pattern.bmp");
    writeBmp24(path, keyedPattern());
    const struct {
        const char* name;
        SDL_Rect clip;
    } clips[] = {
        {"whole target", {0, 0, targetWidth, targetHeight}},
        {"a clip inside the target", {8, 6, 20, 15}},
    };
    const struct {
        const char* name;
        int x, y;
    } places[] = {
        {"inside", 12, 9},
        {"over the left edge", -5, 10},
        {"over the right edge", 50, 10},
        {"over the top edge", 10, -7},
        {"over the bottom edge", 10, 40},
        {"over the top-left corner", -20, -15},
        {"over the bottom-right corner", 45, 35},
        {"over the top-right corner", 40, -10},
        {"over the bottom-left corner", -9, 30},
        {"just off the left", -imageWidth, 10},
        {"just off the right", targetWidth, 10},
        {"just off the top", 10, -imageHeight},
        {"just off the bottom", 10, targetHeight},
        {"one pixel in at the left", 1 - imageWidth, 10},
        {"one pixel in at the bottom", 10, targetHeight - 1},
        {"beyond 16 bits, wrapping back inside", 65536 + 3, -65536 + 4},
    };
    for (bool colorKey : {true, false}) {
        Sprite library(path, colorKey, Sprite::Blitting::plain);
        Sprite own(path, colorKey, Sprite::Blitting::opaqueSpans);
        ASSERT_TRUE(library.isLoaded() && own.isLoaded());
        ASSERT_TRUE(own.drawsOwnSpans()) << "an image without partial alpha is drawn by its spans";
        ASSERT_FALSE(library.drawsOwnSpans());
        unsigned seed = 1;
        for (const auto& clip : clips)
            for (const auto& place : places) {
                SCOPED_TRACE(::testing::Message() << (colorKey ? "keyed, " : "opaque, ") << clip.name << ", "
                                                  << place.name);
                Surface expected = noisyCanvas(seed), shown = noisyCanvas(seed);
                ++seed;
                ASSERT_TRUE(expected && shown);
                SDL_Rect clipRect = clip.clip;
                SDL_SetClipRect(expected.get(), &clipRect);
                SDL_SetClipRect(shown.get(), &clipRect);
                library.blit(expected.get(), place.x, place.y);
                own.blit(shown.get(), place.x, place.y);
                EXPECT_TRUE(samePicture(pictureOf(shown.get()), pictureOf(expected.get()), "spans"));
                EXPECT_TRUE(sameBytes(shown.get(), expected.get()));
            }
    }
}

TEST_F(OpaqueSpansTest, ImageWithPartialAlphaIsLeftToTheLibrary)
{
    Picture picture(4, 2, {200, 100, 50});
    const std::string path = scratch.file("alpha.png");
    writePngWithAlpha(path, picture, {0, 64, 200, 255, 255, 255, 0, 0});
    Sprite library(path, false, Sprite::Blitting::plain);
    Sprite own(path, false, Sprite::Blitting::opaqueSpans);
    ASSERT_TRUE(own.isLoaded());
    EXPECT_FALSE(own.drawsOwnSpans());
    Surface expected = noisyCanvas(7), shown = noisyCanvas(7);
    library.blit(expected.get(), 3, 4);
    own.blit(shown.get(), 3, 4);
    EXPECT_TRUE(sameBytes(shown.get(), expected.get()));
}

TEST_F(OpaqueSpansTest, TargetOfAnotherFormatGetsTheLibrarysBlit)
{
    const std::string path = scratch.file("pattern.bmp");
    writeBmp24(path, keyedPattern());
    Sprite library(path, true, Sprite::Blitting::plain);
    Sprite own(path, true, Sprite::Blitting::opaqueSpans);
    ASSERT_TRUE(own.drawsOwnSpans());
    const struct {
        const char* name;
        int bits;
        Uint32 rmask, gmask, bmask;
    } formats[] = {
        {"16-bit 5-5-5", 16, 0x7C00, 0x03E0, 0x001F},
        {"16-bit 5-6-5, blue first", 16, 0x001F, 0x07E0, 0xF800},
        {"32-bit", 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        Surface expected = noisyTarget(f.bits, f.rmask, f.gmask, f.bmask, 9);
        Surface shown = noisyTarget(f.bits, f.rmask, f.gmask, f.bmask, 9);
        ASSERT_TRUE(expected && shown);
        library.blit(expected.get(), -4, 30);
        own.blit(shown.get(), -4, 30);
        EXPECT_TRUE(sameBytes(shown.get(), expected.get()));
    }
}

TEST_F(OpaqueSpansTest, SpritesForACanvasOfItsOwnFormatCopyWhatTheLibraryBlits)
{
    // The canvas the program draws on need not have the screen's format.
    const std::string path = scratch.file("pattern.bmp");
    writeBmp24(path, keyedPattern());
    Surface canvas = noisyTarget(16, 0x001F, 0x07E0, 0xF800, 3);
    ASSERT_TRUE(canvas);
    Sprite library(path, true, canvas->format, Sprite::Blitting::plain);
    Sprite own(path, true, canvas->format, Sprite::Blitting::opaqueSpans);
    ASSERT_TRUE(own.drawsOwnSpans());
    Surface expected = noisyTarget(16, 0x001F, 0x07E0, 0xF800, 4), shown = noisyTarget(16, 0x001F, 0x07E0, 0xF800, 4);
    library.blit(expected.get(), 30, -5);
    own.blit(shown.get(), 30, -5);
    EXPECT_TRUE(sameBytes(shown.get(), expected.get()));
}

// The stretches of a row that look the same, which tell what a layer's move
// leaves as it was: long ones only, transparent pixels alike, and one that
// reaches the row's end going on at its start, as the next tile begins.
TEST_F(OpaqueSpansTest, StretchesAreTheLongRunsThatLookTheSameAndWrapAsTilesDo)
{
    const Rgb red{200, 0, 0}, green{0, 200, 0}, grey{90, 90, 90};
    Picture picture(120, 4, red);
    auto paint = [&](int y, int from, int to, Rgb colour) {
        for (int x = from; x < to; ++x)
            picture.at(x, y) = colour;
    };
    paint(0, 40, 90, green); // red 40, green 50, red 30 (and on at the start)
    paint(1, 0, 20, pureBlue);
    paint(1, 20, 100, green);
    paint(1, 100, 120, pureBlue); // transparent 20, green 80, transparent 20
    for (int x = 31; x < 120; ++x) // red 31, then nothing alike for two pixels
        picture.at(x, 2) = x % 2 ? green : grey;
    paint(3, 0, 120, pureBlue); // all transparent: flat, nothing to tell
    const std::string path = scratch.file("stretches.bmp");
    writeBmp24(path, picture);
    Sprite sprite(path, true);
    ASSERT_TRUE(sprite.drawsOwnSpans());

    using Stretches = std::vector<std::pair<int, int>>;
    const Stretches expected[] = {
        {{0, 40}, {40, 50}, {90, 70}},
        {{20, 80}, {100, 40}},
        {},
        {},
    };
    for (int y = 0; y < 4; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        Stretches found;
        for (const OpaqueSpans::Stretch& stretch : sprite.stretches(y))
            found.emplace_back(stretch.start, stretch.length);
        EXPECT_EQ(found, expected[y]);
    }
    EXPECT_TRUE(sprite.rowFlat(3));
}

} // namespace
