/*
 * One clock reading at the frame's start serves the time step, the grace-period check and the
 * pacing, so beginFrame comes before the other two.
 */
#include "shell/framestep.h"

#include "shell/framerules.h"

#include <utility>

FrameClock::FrameClock(TickSource ticks, Sleep sleepFor)
    : clock(std::move(ticks)), sleep(std::move(sleepFor)), startTicks(clock()), lastTicks(clock()),
      frameStart(lastTicks)
{
}

double FrameClock::beginFrame()
{
    frameStart = clock();
    const double dt = frameDt(frameStart, lastTicks);
    // Moved on only after dt is taken, which needs the previous frame's start.
    lastTicks = frameStart;
    return dt;
}

bool FrameClock::inGracePeriod() const
{
    return ::inGracePeriod(frameStart, startTicks);
}

void FrameClock::pace() const
{
    // Holds across a wrap of the 32-bit count: from 0xFFFFFFF0 to 0x10 gives 32.
    const Sint32 frameTime = static_cast<Sint32>(clock() - frameStart);
    const Uint32 delay = pacingDelay(frameTime);
    if (delay > 0)
        sleep(delay);
}

void stepFrame(FrameClock& clock, SceneState& scene, const SceneSizes& sizes, const DelaySource& nextDelay,
               const FrameAnnouncement& announce)
{
    const double dt = clock.beginFrame();
    if (announce)
        announce();
    updateScene(scene, sizes, dt, nextDelay);
}
