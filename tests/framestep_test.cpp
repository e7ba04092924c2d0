// The frame clock on a clock the test drives: what each frame's step,
// grace period and pacing make of the tick counts it reads.

#include "shell/framestep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock that moves only when told, and remembers each sleep.
struct DrivenTicks {
    std::uint32_t ticks;
    std::vector<std::uint32_t> sleeps;

    FrameClock frameClock()
    {
        return FrameClock([this] { return ticks; }, [this](std::uint32_t ms) {
            sleeps.push_back(ms);
            ticks += ms;
        });
    }
};

TEST(FrameClock, StepsByTheTicksSinceTheLastFrameAndSleepsOutTheBudget)
{
    // Start-up just below the wrap of the counter; frames that take no time,
    // ten milliseconds, exactly the budget, and longer than it.
    DrivenTicks clock{0xFFFFFFF0u, {}};
    FrameClock frames = clock.frameClock();
    struct Frame {
        std::uint32_t spent;
        double dt;                  // of this frame, from the end of the one before
        std::vector<std::uint32_t> sleeps;
    } cases[] = {
        {0, 0.0, {33}},
        {10, 0.033, {23}},
        {33, 0.033, {}},
        {500, 0.033, {}},
        {0, 0.5, {33}},
    };
    for (const Frame& c : cases) {
        clock.sleeps.clear();
        EXPECT_DOUBLE_EQ(frames.beginFrame(), c.dt);
        EXPECT_EQ(frames.now(), clock.ticks);
        clock.ticks += c.spent;
        frames.pace();
        EXPECT_EQ(clock.sleeps, c.sleeps) << "after a frame of " << c.spent << " ms";
    }
}

TEST(FrameClock, TheGracePeriodIsJudgedByTheFramesOwnTickCount)
{
    DrivenTicks clock{1000, {}};
    FrameClock frames = clock.frameClock();
    clock.ticks = 1499;
    frames.beginFrame();
    clock.ticks = 1600; // later in the same frame: still the frame's own count
    EXPECT_TRUE(frames.inGracePeriod());
    frames.beginFrame();
    EXPECT_FALSE(frames.inGracePeriod());
}

TEST(FrameStep, AdvancesTheSceneByTheClocksTimeStep)
{
    DrivenTicks clock{0, {}};
    FrameClock frames = clock.frameClock();
    const SceneSizes sizes{0, 0, 300, 300};
    const DelaySource never = [] { return 100.0; };
    SceneState scene = setUpScene(sizes.spriteWidth, never);
    stepFrame(frames, scene, sizes, never); // the first frame: no time has passed
    EXPECT_EQ(scene.layer1.offset, 0.0);
    clock.ticks += 250;
    stepFrame(frames, scene, sizes, never);
    EXPECT_DOUBLE_EQ(scene.layer1.offset, 30.0 * 0.25);
    EXPECT_DOUBLE_EQ(scene.layer2.offset, 60.0 * 0.25);
    EXPECT_DOUBLE_EQ(scene.turbo.timer, 0.25);
}

} // namespace
