#pragma once

// One frame of the loop on a given clock: the time step since the last
// frame, the scene's update, and the pacing after the frame is shown. The
// program runs it on the library's clock; the benchmark and the tests' own
// account of the scene run the same step on clocks they drive.

#include "scene/scene.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Waits the given milliseconds: SDL_Delay in the program; a driven clock
// moves on by as much instead.
using Sleep = std::function<void(std::uint32_t)>;

// The loop's times, all from one clock.
class FrameClock {
public:
    // Reads the clock twice, in this order: the base of the input grace
    // period, then the time the first frame's step counts from.
    FrameClock(TickSource ticks, Sleep sleep);

    // Reads the clock for a new frame and gives the seconds since the last one.
    double beginFrame();
    // This frame's tick count, read at its start.
    std::uint32_t now() const { return frameStart; }
    // True while input must still be ignored, judged by this frame's tick count.
    bool inGracePeriod() const;
    // Sleeps out what is left of the frame budget; a slow frame gets no sleep.
    void pace() const;

    const TickSource& ticks() const { return clock; }

private:
    TickSource clock;
    Sleep sleep;
    std::uint32_t startTicks;
    std::uint32_t lastTicks;
    std::uint32_t frameStart;
};

// The clock as one frame's drawing reads it. The runners' wobbles read the
// clock afresh as each is drawn; a frame drawn in strips draws them once a
// strip, and each strip after the first gets the values the first read, in
// the same order, so that every runner is in one place in the picture.
class FrameTicks {
public:
    explicit FrameTicks(TickSource clock) : clock(std::move(clock)) {}

    // A strip starts: its reads get the first strip's values again.
    void rewind() { next = 0; }
    std::uint32_t operator()()
    {
        if (next == read.size())
            read.push_back(clock());
        return read[next++];
    }

private:
    TickSource clock;
    std::vector<std::uint32_t> read;
    std::size_t next = 0;
};

// Called between a frame's clock read and its update: where the program
// logs the start of the frame.
using FrameAnnouncement = std::function<void()>;

// The scene's part of a frame: reads the clock once, announces the frame
// (when `announce` is given), then advances the scene by the time since the
// last frame.
void stepFrame(FrameClock& clock, SceneState& scene, const SceneSizes& sizes, const DelaySource& nextDelay,
               const FrameAnnouncement& announce = nullptr);
