/*
 * Works out the picture a replay should show at a frame, for comparison with what the program
 * drew. advanceTo moves the scene state and a simulated clock on together; compose then reads
 * both, laying the backdrop first and the sprites over it. The clock reads and adds to one count,
 * ticks, so a replay passes no real time.
 */
#include "expected_scene.h"

#include "images/sceneimages.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

// A runner draws a delay each time it starts a crossing, at most every other
// frame: this many last a replay of two thousand frames.
constexpr int delaysDrawn = 4 * 1024;

} // namespace

// The lambdas in clock hold this object's address, so it must stay where it was built. ticks reads
// schedule, not the moved-from parameter, which works because schedule is declared before it.
ExpectedScene::ExpectedScene(const std::string& imageFolder, unsigned seed, ClockSchedule clockSchedule)
    : sprite(loadImage(imageFolder + "/" + spriteFile)), layer1(loadImage(imageFolder + "/" + layer1File)),
      layer2(loadImage(imageFolder + "/" + layer2File)), schedule(std::move(clockSchedule)), ticks(schedule.start),
      clock([this] { return ticks; }, [this](std::uint32_t ms) { ticks += ms; })
{
    imageSizes = {sprite ? sprite->w : 0, sprite ? sprite->h : 0, layer1 ? layer1->w : 0, layer2 ? layer2->w : 0};
    std::srand(seed);
    // The whole queue is drawn straight after seeding, and before setUpScene, which already takes
    // from it.
    for (int i = 0; i < delaysDrawn; ++i)
        delays.push_back(randomDelay());
    scene = setUpScene(imageSizes.spriteWidth, [this] { return nextDelay(); });
}

// setUpScene and stepFrame share this one queue, so an extra or missing call shifts every later
// delay.
double ExpectedScene::nextDelay()
{
    if (delays.empty())
        throw std::logic_error("the expected scene has used up its random delays");
    const double delay = delays.front();
    delays.pop_front();
    return delay;
}

void ExpectedScene::advanceTo(int number)
{
    // Time goes forward only: a number at or below the current frame changes nothing. From frame
    // 0, advanceTo(2) steps to 1 without pacing, adds any stall of frame 1, paces, then steps to
    // 2.
    while (frame < number) {
        if (frame > 0) {
            // The frame takes no time of its own unless it stalled, then sleeps out the budget.
            auto stall = schedule.stalls.find(frame);
            ticks += stall == schedule.stalls.end() ? 0 : stall->second;
            clock.pace();
        }
        ++frame;
        stepFrame(clock, scene, imageSizes, [this] { return nextDelay(); });
    }
}

void ExpectedScene::paint(Picture& shot, SDL_Surface* image, int left, int top, bool keyed) const
{
    // Clips to the shot: with top at -3, row 3 of the image lands on row 0.
    for (int y = std::max(0, -top); y < image->h && top + y < shot.height; ++y)
        for (int x = std::max(0, -left); x < image->w && left + x < shot.width; ++x) {
            Rgb colour = pixelAt(image, x, y);
            // Fixtures with an alpha channel use only fully clear or fully opaque pixels.
            bool clear = image->format->Amask && alphaAt(image, x, y) == 0;
            // The key is compared before rounding, so a colour that merely rounds to the same
            // value as the key is still painted.
            if (!clear && !(keyed && colour == pureBlue))
                shot.at(left + x, top + y) = to565(colour);
        }
}

void ExpectedScene::tile(Picture& shot, SDL_Surface* image, const BackgroundLayer& layer, bool keyed) const
{
    // A width of 0 would keep the loop below from ever moving on.
    if (!image || image->w == 0)
        return;
    // An offset of 100 and a width of 300 put copies at -100, 200, 500 and so on.
    for (long long x = -(long long)layer.offset; x < screenWidth; x += image->w)
        if (x + image->w > 0)
            paint(shot, image, int(x), layer.top, keyed);
}

Picture ExpectedScene::backdrop() const
{
    Picture shot(screenWidth, screenHeight, black);
    tile(shot, layer1.get(), scene.layer1, false);
    tile(shot, layer2.get(), scene.layer2, true);
    return shot;
}

std::vector<Point> ExpectedScene::spriteBoxes() const
{
    std::vector<Point> boxes;
    const int w = imageSizes.spriteWidth, h = imageSizes.spriteHeight;
    for (int i = 0; i < runnerCount; ++i) {
        const Runner& runner = scene.runners[size_t(i)];
        if (runner.active)
            boxes.push_back(spriteCorner(int(runner.x), laneY(i) + wobble(clock.now(), runner.phase), w, h));
    }
    // Last in the list, so compose paints it over the runners.
    boxes.push_back(spriteCorner(scene.turbo.posX, scene.turbo.posY, w, h));
    return boxes;
}

bool ExpectedScene::covered(int x, int y) const
{
    // Tests whole boxes, so a pixel the colour key leaves unpainted still counts as covered.
    for (const Point& box : spriteBoxes())
        if (x >= box.x && x < box.x + imageSizes.spriteWidth && y >= box.y && y < box.y + imageSizes.spriteHeight)
            return true;
    return false;
}

Picture ExpectedScene::compose() const
{
    Picture shot = backdrop();
    if (sprite)
        for (const Point& box : spriteBoxes())
            paint(shot, sprite.get(), box.x, box.y, true);
    return shot;
}
