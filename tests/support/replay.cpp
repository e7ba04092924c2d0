/*
 * Runs the program on the driven clock and returns its status, output and captured frames, reduced
 * to 5-6-5 colours. The headless way lets the run finish and then reads the dumped files; the
 * display way works alongside the running program, taking a screenshot each time the hold file
 * appears and deleting the file to let it go on. Both work on a copy of the caller's settings and
 * add the wanted frames to those already there.
 */
#include "replay.h"

#include "program.h"
#include "xserver.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

// On a display this counts from the last capture, not from the start.
const double runTimeoutSeconds = 120.0;

// Call it after wait(): peak memory is known only once the child has been collected, and stays 0
// after a timeout.
ReplayResult resultOf(ChildProcess& program, int status, std::map<int, Picture> frames)
{
    ReplayResult result;
    result.status = status;
    result.out = program.out();
    result.err = program.err();
    result.frames = std::move(frames);
    result.peakMemoryKb = program.peakMemoryKb();
    return result;
}

// Waits until the program holds (the hold file exists), takes a screenshot
// and lets the program go on.
Picture screenshotOfHeldFrame(XServer& server, ChildProcess& program, const std::string& holdFile, int frame)
{
    // Each frame gets its own 60 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(holdFile.c_str(), F_OK) != 0) {
        if (!program.running() || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the program did not hold at frame " + std::to_string(frame) + ": "
                                     + program.err());
        sleepSeconds(0.01);
    }
    Picture shot = server.screenshot();
    // Deleted only after the screenshot, since the program may draw on as soon as the file is
    // gone. The next call also needs it gone, or it would take the old file for a new hold.
    unlink(holdFile.c_str());
    return to565(shot);
}

} // namespace

const Picture& ReplayResult::frame(int number) const
{
    auto found = frames.find(number);
    if (found == frames.end())
        throw std::runtime_error("frame " + std::to_string(number) + " was not captured; the run said: " + err);
    return found->second;
}

ReplayResult replay(const Replay& run, ProcessOptions options)
{
    ScratchDir dumps;
    // The child runs as another user and must be able to write its dumps into this folder.
    if (options.unprivilegedUid >= 0)
        std::filesystem::permissions(dumps.path(), std::filesystem::perms::others_all,
                                     std::filesystem::perm_options::add);
    DrivenClockSettings settings = run;
    settings.dumpDir = dumps.path();
    settings.dumpFrames.insert(run.frames.begin(), run.frames.end());
    options.setEnv["SDL_VIDEODRIVER"] = "dummy";
    useDrivenClock(options, settings, run.clockLibrary);
    ChildProcess program(options);
    const int status = program.wait(runTimeoutSeconds);
    std::map<int, Picture> frames;
    for (int frame : settings.dumpFrames) {
        const std::string dump = dumps.file("frame-" + std::to_string(frame) + ".bmp");
        // A run that ended early leaves no file for its later frames; they stay out of the map,
        // and frame() throws when asked for them.
        if (access(dump.c_str(), F_OK) == 0)
            frames[frame] = to565(readBmp(dump));
    }
    return resultOf(program, status, std::move(frames));
}

ReplayResult replayOnDisplay(const Replay& run, ProcessOptions options, XServer& server, const AfterCapture& afterCapture)
{
    ScratchDir scratch;
    DrivenClockSettings settings = run;
    settings.holdFile = scratch.file("held");
    settings.holdAt.insert(run.frames.begin(), run.frames.end());
    options.setEnv["DISPLAY"] = server.display();
    useDrivenClock(options, settings, run.clockLibrary);
    ChildProcess program(options);
    std::map<int, Picture> frames;
    // Only the file's existence is checked, so each hold is taken to be the next frame in holdAt.
    for (int frame : settings.holdAt)
        frames[frame] = screenshotOfHeldFrame(server, program, settings.holdFile, frame);
    if (afterCapture)
        afterCapture(program);
    const int status = program.wait(runTimeoutSeconds);
    return resultOf(program, status, std::move(frames));
}

DrivenClockSettings heldFromTheStartClock(const std::string& holdFile)
{
    DrivenClockSettings clock;
    clock.seed = replaySeed;
    clock.holdAt = {0};
    clock.holdFile = holdFile;
    clock.realSleep = true;
    return clock;
}

DrivenClockSettings heldFrameClock(const std::string& holdFile)
{
    DrivenClockSettings clock;
    clock.seed = replaySeed;
    clock.holdAt = {heldFrame};
    clock.holdFile = holdFile;
    // With heldFrame at 310, the run quits after frame 311.
    clock.quitAfter = heldFrame + 1;
    return clock;
}
