#pragma once

#include "scene.h"

#include "pictures.h"
#include "xserver.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A colour at the 5-6-5 precision of the program's 16-bit screen, with the
// low bits clear, as screen dumps and screenshots are compared.
Rgb dumped(Rgb colour);
Screenshot dumped(const Screenshot& shot);

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Loads an image as the program does (any format the image library reads);
// null when it is missing or unreadable.
Surface loadImage(const std::string& path);

// How the driven clock runs: the first tick count, and extra milliseconds
// after given frames (counted from 1).
struct ClockSchedule {
    Uint32 start = 0;
    std::map<int, Uint32> stalls;
};

// The driven clock's settings for this seed and schedule.
std::map<std::string, std::string> drivenClockSettings(unsigned seed, const ClockSchedule& schedule);

// What the program shows at each frame on the driven clock, composed pixel
// by pixel from the images in a folder and the scene's rules.
class ExpectedScene {
public:
    ExpectedScene(const std::string& imageFolder, unsigned seed, ClockSchedule schedule = {});

    // Advances to frame `number` as the program's loop does: each frame takes
    // no time of its own, then sleeps out the budget unless it stalled.
    void advanceTo(int number);

    Screenshot compose() const;
    Screenshot backdrop() const; // the two layers alone
    // Top-left corners of the sprites drawn this frame.
    std::vector<Point> spriteBoxes() const;
    bool covered(int x, int y) const;

    const SceneState& state() const { return scene; }
    const SceneSizes& sizes() const { return imageSizes; }
    Uint32 now() const { return frameNow; }

private:
    void paint(Screenshot& shot, SDL_Surface* image, int left, int top, bool keyed) const;
    void tile(Screenshot& shot, SDL_Surface* image, const BackgroundLayer& layer, bool keyed) const;

    Surface sprite, layer1, layer2;
    ClockSchedule schedule;
    SceneSizes imageSizes;
    SceneState scene{};
    int frame = 0;
    Uint32 frameNow = 0;
    Uint32 lastTicks = 0;
};

// Counts differing pixels and describes the first.
int mismatches(const Screenshot& shown, const Screenshot& expected, std::string& first);
