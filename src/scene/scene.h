#pragma once

// The scene: two scrolling background layers, four runners crossing in lanes
// and the turbo run. Set-up and update functions only compute (no SDL, no
// images, no clock), so tests can drive them with plain numbers; the small
// helpers below give the positions that scenedraw.h draws the images at.

#include "base/screenmode.h"

#include <array>
#include <cstdint>
#include <functional>

constexpr int centerY = screenHeight / 2;

constexpr double turboDuration = 1.0;  // seconds; also the time base of runner speeds
constexpr double turboInterval = 10.0; // seconds from the start of one run to the next
constexpr double turboWaveAmplitude = 30.0;
constexpr double waveRate = 20.0;      // radians per second, runners and turbo alike
constexpr int turboParkedX = -1000;

constexpr int runnerCount = 4;
constexpr double laneSpacing = 60.0;
constexpr double wobbleAmplitude = 5.0;
constexpr std::array<double, runnerCount> phaseOffsets{0.0, 0.25, 0.5, 0.75};

constexpr double layer1Speed = 30.0;
constexpr int layer1Top = 0;
constexpr double layer2Speed = 60.0;
constexpr int layer2Top = 210;

// From fully off-screen left to fully off-screen right.
constexpr int crossingSpan(int spriteWidth)
{
    return screenWidth + 2 * spriteWidth;
}

// --- Background layers ---------------------------------------------------

struct BackgroundLayer {
    double offset; // how far the tiling has scrolled left, in pixels
    double speed;  // pixels per second
    int top;       // y of the layer's top edge
};

BackgroundLayer setUpLayer(double speed, int top);

// Scrolls by speed * dt, then takes off one image width when the offset has
// passed it (once per frame, not a modulo).
void updateLayer(BackgroundLayer& layer, int imageWidth, double dt);

// The tiles of one layer that reach the screen: x of the first, then `count`
// tiles one image width apart. Tiles wholly left of the screen are skipped,
// so a large offset after a stall costs no extra blits.
struct TileRow {
    int firstX;
    int count;
};
TileRow visibleTiles(double offset, int imageWidth);
// Whether the tiles cover a row `rowWidth` pixels wide whole, from its left
// edge: nothing of what lies under the layer shows beside them.
bool tilesSpan(const TileRow& tiles, int imageWidth, int rowWidth);

// --- Runners -------------------------------------------------------------

struct Runner {
    double x;         // centre, pixels
    double delay;     // seconds to wait while idle before the next crossing
    double waitTimer; // seconds waited so far
    double speed;     // pixels per second
    double phase;     // seconds added to the clock in the wobble
    bool active;      // a crossing is in progress
};

using Runners = std::array<Runner, runnerCount>;

// Where random delays come from: rand() % 10001 / 1000.0 in the program.
using DelaySource = std::function<double()>;
double randomDelay();

double runnerSpeed(int index, int spriteWidth);
Runner setUpRunner(int index, int spriteWidth, double delay);
// Sets up runners 0 to 3 in order, each drawing its first delay.
Runners setUpRunners(int spriteWidth, const DelaySource& nextDelay);
void updateRunner(Runner& runner, int spriteWidth, double dt, const DelaySource& nextDelay);

int laneY(int index);
int wobble(std::uint32_t ticks, double phase);

// Top-left corner at which a sprite centred on (centreX, centreY) is blitted.
struct Point {
    int x;
    int y;
};
Point spriteCorner(int centreX, int centreY, int spriteWidth, int spriteHeight);

// The millisecond counter the frames and the wobble follow: SDL_GetTicks in
// the program, a clock of their own in tests and the benchmark.
using TickSource = std::function<std::uint32_t()>;

// --- Turbo run -----------------------------------------------------------

struct TurboRun {
    double timer;   // seconds since the last run started (or since set-up)
    bool active;
    double elapsed; // seconds into the current run
    double x;       // centre during a run
    int posX;       // centre drawn this frame
    int posY;
};

TurboRun setUpTurboRun();
void updateTurboRun(TurboRun& turbo, int spriteWidth, double dt);
int turboWaveY(double elapsed);

// --- The whole scene -----------------------------------------------------

// The sizes the scene's arithmetic needs, read once from the images (0 for
// an image that did not load); see sizesOf in sceneimages.h.
struct SceneSizes {
    int spriteWidth;
    int spriteHeight;
    int layer1Width;
    int layer2Width;
};

struct SceneState {
    BackgroundLayer layer1;
    BackgroundLayer layer2;
    Runners runners;
    TurboRun turbo;
};

// The scene at start: the turbo run waiting, runners 0 to 3 each drawing its
// first delay in that order, both layer offsets at 0. The turbo run draws no
// random numbers, so seeding the generator before this call gives the
// runners the first four numbers drawn after seeding.
SceneState setUpScene(int spriteWidth, const DelaySource& nextDelay);

// Advances layers, runners and the turbo run, in that order.
void updateScene(SceneState& scene, const SceneSizes& sizes, double dt, const DelaySource& nextDelay);
