#pragma once

// The settings of the driven clock: a library preloaded into the program
// (drivenclock.cpp) that puts it on a clock the test controls. They reach
// the program as environment variables; this is the one place that names
// them, for the tests that write them and for the library that reads them.
//
//   DRIVEN_CLOCK_TIME        what time() returns, and so the program's seed
//   DRIVEN_CLOCK_START       the first tick count
//   DRIVEN_CLOCK_STALLS      "frame:ms,..." extra milliseconds after those frames
//   DRIVEN_CLOCK_QUIT_AFTER  push a quit request after this frame, and after every later one
//   DRIVEN_CLOCK_RESIZE_AT   push a resize event after this frame
//   DRIVEN_CLOCK_FAIL_MODE   make this call of SDL_SetVideoMode fail (1 = the first)
//   DRIVEN_CLOCK_DUMP_DIR    folder for screen dumps, "frame-N.bmp"
//   DRIVEN_CLOCK_DUMP_FRAMES "N,N,..." the frames to dump
//   DRIVEN_CLOCK_STATS       file that receives "frame ticks blits" per frame
//   DRIVEN_CLOCK_HOLD_AT     "N,N,..." the frames after which the program is held (0: from the start)
//   DRIVEN_CLOCK_HOLD_FILE   made when a hold begins; the hold lasts until it is removed
//   DRIVEN_CLOCK_REAL_SLEEP  1: the frame's delay also sleeps for real
//
// Frames are counted from 1, as the program's seam tells of each frame's end
// (base/frameseam.h). While held, the program stands still in time: its
// clock and its frame count do not move, and the frame's delay sleeps for
// real, so it keeps showing the frame it held at and keeps reading input.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

// How the clock runs: the first tick count, and extra milliseconds after
// given frames (a stall in those frames).
struct ClockSchedule {
    std::uint32_t start = 0;
    std::map<int, std::uint32_t> stalls;
};

// Unset settings leave the clock running plainly: every frame takes no time
// of its own and sleeps out its budget.
struct DrivenClockSettings {
    unsigned seed = 1000000000;
    ClockSchedule schedule;
    int quitAfter = -1; // -1: never
    int resizeAt = -1;
    int failVideoModeCall = -1;
    std::string dumpDir;
    std::set<int> dumpFrames;
    std::string statsFile;
    std::set<int> holdAt;
    std::string holdFile;
    bool realSleep = false;
};

// Every setting as an environment variable.
std::map<std::string, std::string> environmentOf(const DrivenClockSettings& settings);

// The settings from variables found through `lookup` (getenv in the
// library); a variable that is missing or empty leaves its default.
DrivenClockSettings settingsFrom(const std::function<const char*(const char*)>& lookup);
