#pragma once

// Where a library preloaded to drive the program (the tests' driven clock)
// meets it: a clock in place of the library's, and a call once each frame is
// on the display. The program looks for the functions below once, at start;
// a normal run has none of them and runs on SDL_GetTicks and SDL_Delay, at
// no cost but the look-up.
//
// A driving library defines any of them with C linkage. The clock counts
// only as the pair: a clock that moved only when the loop slept, or a sleep
// that did not move it, would pace frames against the wrong time.

#include <cstdint>

extern "C" {
// The millisecond counter the frames and the wobble follow.
std::uint32_t fullscr_seam_ticks(void);
// Waits out the rest of a frame's budget.
void fullscr_seam_delay(std::uint32_t milliseconds);
// Called after each frame of the loop has been put on the display (and the
// server has read it, where the program puts it itself), before the pacing.
void fullscr_seam_frame_end(void);
}

class FrameSeam {
public:
    using Ticks = std::uint32_t (*)();
    using Delay = void (*)(std::uint32_t);

    // Looks the functions up among everything the process has loaded.
    static FrameSeam find();

    // The seam's clock where it gives one, else the library's.
    Ticks ticksOr(Ticks library) const { return ticks ? ticks : library; }
    Delay delayOr(Delay library) const { return ticks ? delay : library; }
    // A frame is on the display.
    void frameEnded() const
    {
        if (frameEnd)
            frameEnd();
    }

private:
    Ticks ticks = nullptr; // set only with `delay`
    Delay delay = nullptr;
    void (*frameEnd)() = nullptr;
};
