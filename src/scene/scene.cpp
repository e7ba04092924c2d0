#include "scene/scene.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

// --- Background layers ---------------------------------------------------

BackgroundLayer setUpLayer(double speed, int top)
{
    return BackgroundLayer{0.0, speed, top};
}

void updateLayer(BackgroundLayer& layer, int imageWidth, double dt)
{
    layer.offset += layer.speed * dt;
    if (layer.offset > static_cast<double>(imageWidth))
        layer.offset -= imageWidth;
}

TileRow visibleTiles(double offset, int imageWidth)
{
    if (imageWidth <= 0)
        return TileRow{0, 0};
    // x of the first tile is minus the offset, truncated toward zero. After a
    // stall the offset may span many widths; whole tiles that lie left of the
    // screen are skipped, which keeps x well inside the blit rectangle's range.
    long long scrolled = static_cast<long long>(offset);
    long long firstX = -scrolled;
    if (firstX + imageWidth <= 0)
        firstX += ((scrolled - imageWidth) / imageWidth + 1) * imageWidth;
    if (firstX >= screenWidth)
        return TileRow{static_cast<int>(firstX), 0};
    int count = static_cast<int>((screenWidth - firstX + imageWidth - 1) / imageWidth);
    return TileRow{static_cast<int>(firstX), count};
}

bool tilesSpan(const TileRow& tiles, int imageWidth, int rowWidth)
{
    return tiles.count > 0 && tiles.firstX <= 0 && tiles.firstX + tiles.count * imageWidth >= rowWidth;
}

// --- Runners -------------------------------------------------------------

double randomDelay()
{
    return std::rand() % 10001 / 1000.0;
}

double runnerSpeed(int index, int spriteWidth)
{
    return crossingSpan(spriteWidth) / turboDuration * (0.9 - index * 0.2 / 3.0);
}

Runner setUpRunner(int index, int spriteWidth, double delay)
{
    Runner runner;
    runner.x = -spriteWidth;
    runner.delay = delay;
    runner.waitTimer = 0.0;
    runner.speed = runnerSpeed(index, spriteWidth);
    runner.phase = phaseOffsets[static_cast<size_t>(index)];
    runner.active = false;
    return runner;
}

Runners setUpRunners(int spriteWidth, const DelaySource& nextDelay)
{
    Runners runners;
    for (int i = 0; i < runnerCount; ++i)
        runners[static_cast<size_t>(i)] = setUpRunner(i, spriteWidth, nextDelay());
    return runners;
}

void updateRunner(Runner& runner, int spriteWidth, double dt, const DelaySource& nextDelay)
{
    if (!runner.active) {
        runner.waitTimer += dt;
        if (runner.waitTimer >= runner.delay) {
            // Starts from the left; it moves from the next frame on. The new
            // delay is the wait after this crossing.
            runner.active = true;
            runner.x = -spriteWidth;
            runner.waitTimer = 0.0;
            runner.delay = nextDelay();
        }
        return;
    }
    runner.x += runner.speed * dt;
    if (runner.x > screenWidth + spriteWidth) {
        runner.active = false;
        runner.x = -spriteWidth;
    }
}

int laneY(int index)
{
    return centerY + static_cast<int>((index - 2) * laneSpacing);
}

int wobble(std::uint32_t ticks, double phase)
{
    return static_cast<int>(std::sin((ticks / 1000.0 + phase) * waveRate) * wobbleAmplitude);
}

Point spriteCorner(int centreX, int centreY, int spriteWidth, int spriteHeight)
{
    return Point{centreX - spriteWidth / 2, centreY - spriteHeight / 2};
}

// --- Turbo run -----------------------------------------------------------

TurboRun setUpTurboRun()
{
    return TurboRun{0.0, false, 0.0, 0.0, turboParkedX, centerY};
}

int turboWaveY(double elapsed)
{
    return centerY + static_cast<int>(std::sin(elapsed * waveRate) * turboWaveAmplitude);
}

void updateTurboRun(TurboRun& turbo, int spriteWidth, double dt)
{
    // The timer counts from the start of one run to the start of the next,
    // so it keeps running during a run.
    turbo.timer += dt;
    if (!turbo.active && turbo.timer >= turboInterval) {
        turbo.active = true;
        turbo.elapsed = 0.0;
        turbo.timer = 0.0;
        turbo.x = -spriteWidth;
    }
    if (turbo.active) {
        turbo.elapsed += dt;
        if (turbo.elapsed >= turboDuration)
            turbo.active = false; // ends without moving in this frame
    }
    if (turbo.active) {
        turbo.x += crossingSpan(spriteWidth) * dt / turboDuration;
        turbo.posX = static_cast<int>(turbo.x);
        turbo.posY = turboWaveY(turbo.elapsed);
    } else {
        turbo.posX = turboParkedX;
        turbo.posY = centerY;
    }
}

// --- The whole scene -----------------------------------------------------

SceneState setUpScene(int spriteWidth, const DelaySource& nextDelay)
{
    SceneState scene;
    scene.turbo = setUpTurboRun();
    scene.runners = setUpRunners(spriteWidth, nextDelay);
    scene.layer1 = setUpLayer(layer1Speed, layer1Top);
    scene.layer2 = setUpLayer(layer2Speed, layer2Top);
    return scene;
}

void updateScene(SceneState& scene, const SceneSizes& sizes, double dt, const DelaySource& nextDelay)
{
    updateLayer(scene.layer1, sizes.layer1Width, dt);
    updateLayer(scene.layer2, sizes.layer2Width, dt);
    for (Runner& runner : scene.runners)
        updateRunner(runner, sizes.spriteWidth, dt, nextDelay);
    updateTurboRun(scene.turbo, sizes.spriteWidth, dt);
}
