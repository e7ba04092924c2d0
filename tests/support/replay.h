#pragma once

// Whole runs of the built program on the driven clock, and the frames they
// show: headless as screen dumps, or on an X server as screenshots.

#include "clocksettings.h"
#include "pictures.h"
#include "process.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class XServer;

// The seed of the replays, and a frame of theirs with runners and the turbo
// run on screen.
constexpr unsigned replaySeed = 20261220;
constexpr int heldFrame = 310;

// The driven clock of a run of the replay's seed that holds `heldFrame`
// until `holdFile` goes, then quits after it.
DrivenClockSettings heldFrameClock(const std::string& holdFile);

// The driven clock of a run of the replay's seed held from its start until
// `holdFile` goes, sleeping for real meanwhile: every frame shows the scene
// as it starts, at the frame rate.
DrivenClockSettings heldFromTheStartClock(const std::string& holdFile);

// A run: the driven clock's settings (the seed, the clock schedule, the
// frame after which it asks the program to quit, and any other) and the
// frames to capture, counted from 1. The helpers below set the dump and hold
// settings themselves.
struct Replay : DrivenClockSettings {
    Replay() { seed = replaySeed; }
    std::vector<int> frames;
    // The driven clock's library: a copy of it, where the program runs as
    // another user who cannot reach the build tree.
    std::string clockLibrary = DRIVEN_CLOCK_LIBRARY;
};

struct ReplayResult {
    int status = -1; // as ChildProcess::wait: -1 when it did not end in time
    std::string out;
    std::string err;
    std::map<int, Picture> frames; // what was captured, at 5-6-5 precision
    long peakMemoryKb = 0;         // of the program's process

    // Throws when the frame was not captured (the run ended before it).
    const Picture& frame(int number) const;
};

// Runs the program headlessly (dummy driver) to its end, dumping the frames.
// `options` says which program, where, and with what output files
// (programOptions).
ReplayResult replay(const Replay& run, ProcessOptions options);

// Runs the program on `server`, holding it at each frame for a screenshot.
// After the last one `afterCapture`, when given, acts on the running program
// (a key, a signal); then the run is waited for to its end.
using AfterCapture = std::function<void(ChildProcess& program)>;
ReplayResult replayOnDisplay(const Replay& run, ProcessOptions options, XServer& server,
                             const AfterCapture& afterCapture = {});
