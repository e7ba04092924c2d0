/*
 * Loads image files through Sprite, blits them and compares the result pixel by pixel with what
 * the picture holds. One video surface, made once for the suite, is shared by the tests and
 * cleared to black before each, so a pixel that stays black was not drawn. Expected colours pass
 * through asStoredIn for the surface drawn on, since a 16-bit surface cannot hold each 24-bit
 * colour exactly.
 */
#include "images/sprite.h"

#include "support/pictures.h"
#include "support/process.h"
#include "support/surfaces.h"

#include <gtest/gtest.h>

namespace {

class SpriteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { screen = startDummyVideo(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override { SDL_FillRect(screen, nullptr, 0); }

    static SDL_Surface* screen;
    ScratchDir scratch;
};

SDL_Surface* SpriteTest::screen = nullptr;

TEST_F(SpriteTest, UnreadableFileGivesOneLineAndAnEmptySprite)
{
    writeFile(scratch.file("not-an-image.bmp"), "this is text, not a picture");
    // The image library's decoder crashes on these; the sprite survives them.
    const std::string crashers = std::string(FULLSCR_SOURCE_DIR) + "/fuzz/crashers/";
    for (const std::string& path : {scratch.file("missing.bmp"), scratch.file("not-an-image.bmp"),
                                    crashers + "gif-decoder-segv.gif", crashers + "gif-decoder-segv-2.gif",
                                    crashers + "xpm-decoder-segv.xpm"}) {
        SCOPED_TRACE(path);
        // The capture spans both the constructor and the blit, so a second message from either
        // breaks the exact comparison below.
        std::string err = captureStderr([&] {
            Sprite sprite(path, true);
            EXPECT_FALSE(sprite.isLoaded());
            EXPECT_EQ(sprite.getWidth(), 0);
            EXPECT_EQ(sprite.getHeight(), 0);
            sprite.blit(screen, 0, 0);
        });
        EXPECT_EQ(err, "Failed to load image: " + path + "\n");
        EXPECT_EQ(pixelAt(screen, 0, 0), black);
    }
}

// A 3 x 2 image: red, pure blue, green on top; pure blue, white, pure blue below.
Picture threeByTwo()
{
    Picture picture(3, 2, pureBlue);
    picture.at(0, 0) = {255, 0, 0};
    picture.at(2, 0) = {0, 255, 0};
    picture.at(1, 1) = {255, 255, 255};
    return picture;
}

TEST_F(SpriteTest, ColourKeyDecidesWhetherPureBlueIsDrawn)
{
    for (const ColourKeyCase& c : colourKeyCases) {
        SCOPED_TRACE(c.name);
        Picture picture = threeByTwo();
        std::string path = scratch.file("three-by-two.bmp");
        writeBmpFor(c, path, picture);
        // A keyed pixel is expected to stay black, so what the previous case drew at the same
        // place has to go first.
        SDL_FillRect(screen, nullptr, 0);

        Sprite sprite(path, c.colorKey);
        ASSERT_TRUE(sprite.isLoaded());
        EXPECT_EQ(sprite.getWidth(), 3);
        EXPECT_EQ(sprite.getHeight(), 2);
        sprite.blit(screen, 10, 20);

        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                Rgb source = picture.at(x, y);
                // With the key, the pure blue at 1,0 leaves the screen black at 11,20; without it,
                // that pixel is blue.
                Rgb expected = (c.colorKey && source == pureBlue) ? black : asStoredIn(screen, source);
                EXPECT_EQ(pixelAt(screen, 10 + x, 20 + y), expected) << "at " << x << "," << y;
            }
    }
}

TEST_F(SpriteTest, PalettedImageWithoutPureBlueKeepsEveryColour)
{
    // Dark and light blues lie near pure blue; none of them may turn transparent.
    Picture picture(4, 1, black);
    picture.at(0, 0) = {0, 0, 200};
    picture.at(1, 0) = {0, 0, 128};
    picture.at(2, 0) = {40, 40, 250};
    picture.at(3, 0) = {255, 255, 0};
    writeBmp8(scratch.file("blues.bmp"), picture);
    // None of the four colours is white, so a pixel wrongly treated as transparent shows the
    // background and fails.
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 255));

    Sprite sprite(scratch.file("blues.bmp"), true);
    ASSERT_TRUE(sprite.isLoaded());
    sprite.blit(screen, 0, 0);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixelAt(screen, x, 0), asStoredIn(screen, picture.at(x, 0))) << "at " << x;
}

TEST_F(SpriteTest, BlitPartlyOffEachEdgeDrawsOnlyTheVisiblePart)
{
    // A 4 x 4 image whose every pixel has its own colour, drawn onto a 6 x 6 target.
    Picture picture(4, 4, black);
    // Red gives the column and green the row, each one of 64, 112, 160 or 208. Steps of 48 stay
    // distinct in 16-bit colour, so a blit shifted by one pixel is noticed.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.at(x, y) = {Uint8(64 + x * 48), Uint8(64 + y * 48), 8};
    writeBmp24(scratch.file("gradient.bmp"), picture);
    Sprite sprite(scratch.file("gradient.bmp"), false);
    ASSERT_TRUE(sprite.isLoaded());

    struct Case {
        // At -2,1 only source columns 2 and 3 show, in target columns 0 and 1; at -3,-3 and 5,5 a
        // single corner pixel is left. The last two lie just past the left and right edges and
        // must draw nothing.
        int x, y;
    } cases[] = {{-2, 1}, {4, 1}, {1, -3}, {1, 5}, {-3, -3}, {5, 5}, {-4, 0}, {6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "blit at " << c.x << "," << c.y);
        SDL_Surface* target = SDL_CreateRGBSurface(SDL_SWSURFACE, 6, 6, 16, screen->format->Rmask,
                                                   screen->format->Gmask, screen->format->Bmask, 0);
        ASSERT_NE(target, nullptr);
        SDL_FillRect(target, nullptr, 0);
        sprite.blit(target, c.x, c.y);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // Maps the target pixel back into the picture; outside 0 to 3 on either axis the
                // target keeps its black fill.
                int sx = x - c.x, sy = y - c.y;
                bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
                Rgb expected = inside ? asStoredIn(target, picture.at(sx, sy)) : black;
                EXPECT_EQ(pixelAt(target, x, y), expected) << "at " << x << "," << y;
            }
        SDL_FreeSurface(target);
    }
}

} // namespace
