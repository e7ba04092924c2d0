#pragma once

// What the program shows at each frame of a replay on the driven clock.
//
// Taken from the code under test: where things are and when. It runs the
// program's own setUpScene and frame step (stepFrame on a FrameClock, here
// a clock of its own), and places sprites with laneY, wobble and spriteCorner;
// a fault in that arithmetic is the scene tests' to find, not this one's.
//
// Computed on its own: every pixel. It reads the image files with the image
// library directly, and tiles the layers and paints the sprites pixel by
// pixel with its own clipping, colour key and 5-6-5 rounding, never through
// Sprite or a blit. A fault in loading, converting, keying, clipping or
// blitting therefore shows as a difference from what the program drew.
//
// Its random delays are its own: at construction it draws from the seed, as
// the program does after seeding, into a queue that only it reads.

#include "scene/scene.h"
#include "shell/framestep.h"

#include "clocksettings.h"
#include "pictures.h"
#include "surfaces.h"

#include <deque>
#include <string>
#include <vector>

class ExpectedScene {
public:
    ExpectedScene(const std::string& imageFolder, unsigned seed, ClockSchedule schedule = {});
    ExpectedScene(const ExpectedScene&) = delete;
    ExpectedScene& operator=(const ExpectedScene&) = delete;

    // Advances to frame `number` as the program's loop does on the driven
    // clock: each frame takes no time of its own, then sleeps out the
    // budget, unless it stalled.
    void advanceTo(int number);

    // The whole screen, at 5-6-5 precision.
    Picture compose() const;
    Picture backdrop() const; // the two layers alone
    // Top-left corners of the sprites drawn this frame.
    std::vector<Point> spriteBoxes() const;
    bool covered(int x, int y) const;

    const SceneState& state() const { return scene; }
    const SceneSizes& sizes() const { return imageSizes; }
    std::uint32_t now() const { return clock.now(); }

private:
    double nextDelay();
    void paint(Picture& shot, SDL_Surface* image, int left, int top, bool keyed) const;
    void tile(Picture& shot, SDL_Surface* image, const BackgroundLayer& layer, bool keyed) const;

    Surface sprite, layer1, layer2;
    ClockSchedule schedule;
    SceneSizes imageSizes;
    std::deque<double> delays;
    SceneState scene{};
    int frame = 0;
    std::uint32_t ticks;
    FrameClock clock;
};
