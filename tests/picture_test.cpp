// Frames of the real program, rendered headlessly from a known seed and a
// driven clock, checked against a picture composed here from the shipped
// images and the scene's rules.

#include "framerules.h"
#include "scene.h"

#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

const unsigned seed = 20261220;
const std::vector<int> framesToCheck = {1, 2, 45, 90, 150, 200, 260, 305, 310, 320, 330};

// A colour as a screen dump of the 16-bit screen holds it: the 5-6-5 bits,
// shifted up without filling the low bits.
Rgb dumped(Rgb colour)
{
    return Rgb{Uint8(colour.r & 0xF8), Uint8(colour.g & 0xFC), Uint8(colour.b & 0xF8)};
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface load(const std::string& path)
{
    Surface surface(SDL_LoadBMP(path.c_str()));
    if (!surface)
        throw std::runtime_error(path + ": " + SDL_GetError());
    return surface;
}

// What the program shows at each frame, composed pixel by pixel.
class ExpectedScene {
public:
    ExpectedScene()
        : sprite(load(std::string(FULLSCR_SOURCE_DIR) + "/img/BUBDRIV.EBF")),
          layer1(load(std::string(FULLSCR_SOURCE_DIR) + "/img/clouder.bmp")),
          layer2(load(std::string(FULLSCR_SOURCE_DIR) + "/img/SEEGRASS.BMP")),
          sizes{sprite->w, sprite->h, layer1->w, layer2->w}
    {
        scene.turbo = setUpTurboRun();
        std::srand(seed);
        scene.runners = setUpRunners(sizes.spriteWidth, randomDelay);
        scene.layers = {setUpLayer(layer1Speed, layer1Top), setUpLayer(layer2Speed, layer2Top)};
    }

    // Advances to frame `number` as the program's loop does on the driven
    // clock: 0 ms of work, then 33 ms of sleep, every frame.
    void advanceTo(int number)
    {
        while (frame < number) {
            ++frame;
            now = Uint32((frame - 1) * frameBudgetMs);
            updateScene(scene, sizes, frameDt(now, lastTicks), randomDelay);
            lastTicks = now;
        }
    }

    Screenshot compose() const
    {
        Screenshot shot;
        shot.width = screenWidth;
        shot.height = screenHeight;
        shot.pixels.assign(size_t(screenWidth) * screenHeight, black);
        tile(shot, layer1.get(), scene.layers[0], false);
        tile(shot, layer2.get(), scene.layers[1], true);
        for (int i = 0; i < runnerCount; ++i) {
            const Runner& runner = scene.runners[size_t(i)];
            if (runner.active)
                place(shot, int(runner.x), laneY(i) + wobble(now, runner.phase));
        }
        place(shot, scene.turbo.posX, scene.turbo.posY);
        return shot;
    }

    // Top-left corners of the sprites drawn this frame.
    std::vector<Point> spriteBoxes() const
    {
        std::vector<Point> boxes;
        for (int i = 0; i < runnerCount; ++i) {
            const Runner& runner = scene.runners[size_t(i)];
            if (runner.active)
                boxes.push_back(spriteCorner(int(runner.x), laneY(i) + wobble(now, runner.phase), sprite->w, sprite->h));
        }
        boxes.push_back(spriteCorner(scene.turbo.posX, scene.turbo.posY, sprite->w, sprite->h));
        return boxes;
    }

    bool covered(const std::vector<Point>& boxes, int x, int y) const
    {
        for (const Point& box : boxes)
            if (x >= box.x && x < box.x + sprite->w && y >= box.y && y < box.y + sprite->h)
                return true;
        return false;
    }

    // The two layers alone, without sprites.
    Rgb backdropAt(int x, int y) const
    {
        Screenshot shot;
        shot.width = screenWidth;
        shot.height = screenHeight;
        shot.pixels.assign(size_t(screenWidth) * screenHeight, black);
        tile(shot, layer1.get(), scene.layers[0], false);
        tile(shot, layer2.get(), scene.layers[1], true);
        return shot.at(x, y);
    }

    const SceneState& state() const { return scene; }
    int spriteWidth() const { return sizes.spriteWidth; }
    int spriteHeight() const { return sizes.spriteHeight; }

private:
    void paint(Screenshot& shot, SDL_Surface* image, int left, int top, bool keyed) const
    {
        for (int y = 0; y < image->h; ++y)
            for (int x = 0; x < image->w; ++x) {
                int sx = left + x, sy = top + y;
                if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                    continue;
                Rgb colour = pixelAt(image, x, y);
                if (keyed && colour == pureBlue)
                    continue;
                shot.pixels[size_t(sy) * shot.width + sx] = dumped(colour);
            }
    }

    void tile(Screenshot& shot, SDL_Surface* image, const BackgroundLayer& layer, bool keyed) const
    {
        for (int x = -int(layer.offset); x < screenWidth; x += image->w)
            paint(shot, image, x, layer.top, keyed);
    }

    void place(Screenshot& shot, int centreX, int centreY) const
    {
        paint(shot, sprite.get(), centreX - sprite->w / 2, centreY - sprite->h / 2, true);
    }

    Surface sprite, layer1, layer2;
    SceneSizes sizes;
    SceneState scene{};
    int frame = 0;
    Uint32 now = 0;
    Uint32 lastTicks = 0;
};

int mismatches(const Screenshot& shown, const Screenshot& expected, std::string& first)
{
    int count = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (shown.at(x, y) != expected.at(x, y) && count++ == 0) {
                std::ostringstream text;
                text << "at " << x << "," << y << ": " << shown.at(x, y) << " instead of " << expected.at(x, y);
                first = text.str();
            }
    return count;
}

TEST(ShippedImages, FitTheSceneWithoutGaps)
{
    Surface sprite = load(std::string(FULLSCR_SOURCE_DIR) + "/img/BUBDRIV.EBF");
    Surface layer1 = load(std::string(FULLSCR_SOURCE_DIR) + "/img/clouder.bmp");
    Surface layer2 = load(std::string(FULLSCR_SOURCE_DIR) + "/img/SEEGRASS.BMP");

    EXPECT_GE(sprite->w, 48);
    EXPECT_LE(sprite->w, 80);
    for (Point corner : {Point{0, 0}, Point{sprite->w - 1, 0}, Point{0, sprite->h - 1}, Point{sprite->w - 1, sprite->h - 1}})
        EXPECT_EQ(pixelAt(sprite.get(), corner.x, corner.y), pureBlue) << "sprite corners are transparent";

    // Narrower than the screen, so the tiling shows; the near layer reaches the bottom.
    EXPECT_LT(layer1->w, screenWidth);
    EXPECT_LT(layer2->w, screenWidth);
    EXPECT_GE(layer2Top + layer2->h, screenHeight);
    for (int y = 0; y < layer1->h; ++y)
        for (int x = 0; x < layer1->w; ++x)
            ASSERT_NE(pixelAt(layer1.get(), x, y), pureBlue) << "the far layer is opaque";

    // Every gap in the near layer lies over the far layer, so no black shows through.
    int gaps = 0;
    for (int x = 0; x < layer2->w; ++x)
        for (int y = 0; y < layer2->h; ++y)
            if (pixelAt(layer2.get(), x, y) == pureBlue) {
                ++gaps;
                ASSERT_LT(layer2Top + y, layer1->h) << "gap at " << x << "," << y;
            }
    EXPECT_GT(gaps, 0);
}

class Picture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = new ScratchDir;
        ProcessOptions options = programOptions(*scratch, FULLSCR_SOURCE_DIR);
        options.setEnv["SDL_VIDEODRIVER"] = "dummy";
        std::string frames;
        for (int frame : framesToCheck)
            frames += std::to_string(frame) + ",";
        useDrivenClock(options, {{"DRIVEN_CLOCK_TIME", std::to_string(seed)},
                                 {"DRIVEN_CLOCK_DUMP_DIR", scratch->path()},
                                 {"DRIVEN_CLOCK_DUMP_FRAMES", frames},
                                 {"DRIVEN_CLOCK_QUIT_AFTER", std::to_string(framesToCheck.back())}});
        status = runCommand(options, 60.0);
        err = readFile(scratch->file("stderr.txt"));
    }
    static void TearDownTestSuite() { delete scratch; }

    static Screenshot dump(int frame) { return readBmp(scratch->file("frame-" + std::to_string(frame) + ".bmp")); }

    static ScratchDir* scratch;
    static int status;
    static std::string err;
};

ScratchDir* Picture::scratch = nullptr;
int Picture::status = -1;
std::string Picture::err;

TEST_F(Picture, EveryCheckedFrameMatchesTheComposedScene)
{
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    ExpectedScene expected;
    bool sawRunner = false, sawTurbo = false;
    for (int frame : framesToCheck) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        expected.advanceTo(frame);
        std::string where;
        Screenshot shown = dump(frame);
        Screenshot composed = expected.compose();
        if (mismatches(shown, composed, where) != 0) {
            ADD_FAILURE() << mismatches(shown, composed, where) << " pixels differ, first " << where;
            if (const char* keep = std::getenv("PICTURE_TEST_KEEP")) {
                writePng(std::string(keep) + "/shown-" + std::to_string(frame) + ".png", shown);
                writePng(std::string(keep) + "/expected-" + std::to_string(frame) + ".png", composed);
            }
        }
        for (const Runner& runner : expected.state().runners)
            sawRunner |= runner.active && runner.x > 0 && runner.x < screenWidth;
        sawTurbo |= expected.state().turbo.active;
    }
    EXPECT_TRUE(sawRunner && sawTurbo) << "the checked frames should show runners and a turbo run";
}

TEST_F(Picture, WhatAUserNotices)
{
    ASSERT_EQ(status, 0) << err;
    ExpectedScene expected;
    Surface layer1 = load(std::string(FULLSCR_SOURCE_DIR) + "/img/clouder.bmp");
    Surface layer2 = load(std::string(FULLSCR_SOURCE_DIR) + "/img/SEEGRASS.BMP");
    auto farLayerAt = [&](int x, int y) {
        int tileX = (x + int(expected.state().layers[0].offset)) % layer1->w;
        return dumped(pixelAt(layer1.get(), tileX, y));
    };
    int gapsSeen = 0, cornersSeen = 0;
    for (int frame : framesToCheck) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        expected.advanceTo(frame);
        Screenshot shown = dump(frame);

        // The top of the screen is the sky of the far layer, scrolled by its offset.
        for (int x = 0; x < screenWidth; x += 7)
            ASSERT_EQ(shown.at(x, 3), farLayerAt(x, 3)) << "at " << x;

        // Where the dune layer is transparent, its first row shows the far layer.
        std::vector<Point> boxes = expected.spriteBoxes();
        for (int x = 0; x < screenWidth; ++x) {
            int duneX = (x + int(expected.state().layers[1].offset)) % layer2->w;
            if (pixelAt(layer2.get(), duneX, 0) != pureBlue || expected.covered(boxes, x, layer2Top))
                continue;
            ++gapsSeen;
            ASSERT_EQ(shown.at(x, layer2Top), farLayerAt(x, layer2Top)) << "at " << x;
        }

        // The corners of each sprite are transparent: the backdrop shows there, never blue.
        for (const Point& box : boxes)
            for (Point corner : {box, Point{box.x + expected.spriteWidth() - 1, box.y}})
                if (corner.x >= 0 && corner.x < screenWidth && corner.y >= 0 && corner.y < screenHeight) {
                    ++cornersSeen;
                    EXPECT_NE(shown.at(corner.x, corner.y), dumped(pureBlue));
                    EXPECT_EQ(shown.at(corner.x, corner.y), expected.backdropAt(corner.x, corner.y));
                }
    }
    EXPECT_GT(gapsSeen, 0);
    EXPECT_GT(cornersSeen, 0);
}

} // namespace
