#include "expected_scene.h"

#include "framerules.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

Rgb dumped(Rgb colour)
{
    return Rgb{Uint8(colour.r & 0xF8), Uint8(colour.g & 0xFC), Uint8(colour.b & 0xF8)};
}

Screenshot dumped(const Screenshot& shot)
{
    Screenshot result = shot;
    for (Rgb& pixel : result.pixels)
        pixel = dumped(pixel);
    return result;
}

Surface loadImage(const std::string& path)
{
    return Surface(IMG_Load(path.c_str()));
}

std::map<std::string, std::string> drivenClockSettings(unsigned seed, const ClockSchedule& schedule)
{
    std::string stalls;
    for (const auto& [frame, ms] : schedule.stalls)
        stalls += std::to_string(frame) + ":" + std::to_string(ms) + ",";
    return {{"DRIVEN_CLOCK_TIME", std::to_string(seed)},
            {"DRIVEN_CLOCK_START", std::to_string(schedule.start)},
            {"DRIVEN_CLOCK_STALLS", stalls}};
}

ExpectedScene::ExpectedScene(const std::string& imageFolder, unsigned seed, ClockSchedule clockSchedule)
    : sprite(loadImage(imageFolder + "/BUBDRIV.EBF")), layer1(loadImage(imageFolder + "/clouder.bmp")),
      layer2(loadImage(imageFolder + "/SEEGRASS.BMP")), schedule(std::move(clockSchedule))
{
    imageSizes = {sprite ? sprite->w : 0, sprite ? sprite->h : 0, layer1 ? layer1->w : 0, layer2 ? layer2->w : 0};
    std::srand(seed);
    scene = setUpScene(imageSizes.spriteWidth, randomDelay);
    frameNow = lastTicks = schedule.start;
}

void ExpectedScene::advanceTo(int number)
{
    while (frame < number) {
        if (frame > 0) {
            auto stall = schedule.stalls.find(frame);
            Uint32 spent = stall == schedule.stalls.end() ? 0 : stall->second;
            frameNow += spent + pacingDelay(Sint32(spent));
        }
        ++frame;
        updateScene(scene, imageSizes, frameDt(frameNow, lastTicks), randomDelay);
        lastTicks = frameNow;
    }
}

void ExpectedScene::paint(Screenshot& shot, SDL_Surface* image, int left, int top, bool keyed) const
{
    for (int y = std::max(0, -top); y < image->h && top + y < shot.height; ++y)
        for (int x = std::max(0, -left); x < image->w && left + x < shot.width; ++x) {
            Rgb colour = pixelAt(image, x, y);
            // Fixtures with an alpha channel use only fully clear or fully opaque pixels.
            bool clear = image->format->Amask && alphaAt(image, x, y) == 0;
            if (!clear && !(keyed && colour == pureBlue))
                shot.pixels[size_t(top + y) * shot.width + left + x] = dumped(colour);
        }
}

void ExpectedScene::tile(Screenshot& shot, SDL_Surface* image, const BackgroundLayer& layer, bool keyed) const
{
    if (!image || image->w == 0)
        return;
    for (long long x = -(long long)layer.offset; x < screenWidth; x += image->w)
        if (x + image->w > 0)
            paint(shot, image, int(x), layer.top, keyed);
}

Screenshot ExpectedScene::backdrop() const
{
    Screenshot shot;
    shot.width = screenWidth;
    shot.height = screenHeight;
    shot.pixels.assign(size_t(screenWidth) * screenHeight, black);
    tile(shot, layer1.get(), scene.layers[0], false);
    tile(shot, layer2.get(), scene.layers[1], true);
    return shot;
}

std::vector<Point> ExpectedScene::spriteBoxes() const
{
    std::vector<Point> boxes;
    const int w = imageSizes.spriteWidth, h = imageSizes.spriteHeight;
    for (int i = 0; i < runnerCount; ++i) {
        const Runner& runner = scene.runners[size_t(i)];
        if (runner.active)
            boxes.push_back(spriteCorner(int(runner.x), laneY(i) + wobble(frameNow, runner.phase), w, h));
    }
    boxes.push_back(spriteCorner(scene.turbo.posX, scene.turbo.posY, w, h));
    return boxes;
}

bool ExpectedScene::covered(int x, int y) const
{
    for (const Point& box : spriteBoxes())
        if (x >= box.x && x < box.x + imageSizes.spriteWidth && y >= box.y && y < box.y + imageSizes.spriteHeight)
            return true;
    return false;
}

Screenshot ExpectedScene::compose() const
{
    Screenshot shot = backdrop();
    if (sprite)
        for (const Point& box : spriteBoxes())
            paint(shot, sprite.get(), box.x, box.y, true);
    return shot;
}

int mismatches(const Screenshot& shown, const Screenshot& expected, std::string& first)
{
    if (shown.width != expected.width || shown.height != expected.height) {
        first = "sizes differ";
        return expected.width * expected.height;
    }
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
