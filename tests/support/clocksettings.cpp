/*
 * Turns the driven clock's settings into environment variables and back. environmentOf writes a
 * value for every setting, and settingsFrom asks its lookup for the same names, replacing a
 * default only where the value is not empty. The two directions share the text forms of lists and
 * stalls, so a change to either form has to be made on both sides.
 */
#include "clocksettings.h"

#include <cstdlib>

namespace {

const char* const seedVariable = "DRIVEN_CLOCK_TIME";
const char* const startVariable = "DRIVEN_CLOCK_START";
const char* const stallsVariable = "DRIVEN_CLOCK_STALLS";
const char* const quitAfterVariable = "DRIVEN_CLOCK_QUIT_AFTER";
const char* const resizeAtVariable = "DRIVEN_CLOCK_RESIZE_AT";
const char* const failModeVariable = "DRIVEN_CLOCK_FAIL_MODE";
const char* const dumpDirVariable = "DRIVEN_CLOCK_DUMP_DIR";
const char* const dumpFramesVariable = "DRIVEN_CLOCK_DUMP_FRAMES";
const char* const statsVariable = "DRIVEN_CLOCK_STATS";
const char* const holdAtVariable = "DRIVEN_CLOCK_HOLD_AT";
const char* const holdFileVariable = "DRIVEN_CLOCK_HOLD_FILE";
const char* const realSleepVariable = "DRIVEN_CLOCK_REAL_SLEEP";

std::string listOf(const std::set<int>& frames)
{
    std::string text;
    for (int frame : frames)
        text += (text.empty() ? "" : ",") + std::to_string(frame);
    return text;
}

// Reads "5,12" as 5 and 12. Reading stops at the first place where no number starts, which also
// keeps the loop from standing still, and the frames found before it are kept.
std::set<int> framesIn(const char* text)
{
    std::set<int> frames;
    for (const char* p = text; *p;) {
        char* end;
        long frame = std::strtol(p, &end, 10);
        if (end == p)
            break;
        frames.insert(int(frame));
        p = *end == ',' ? end + 1 : end;
    }
    return frames;
}

} // namespace

std::map<std::string, std::string> environmentOf(const DrivenClockSettings& settings)
{
    std::string stalls;
    // Frames 3 and 7 stalled by 200 and 50 ms become "3:200,7:50", in frame order as the map is
    // sorted.
    for (const auto& [frame, ms] : settings.schedule.stalls)
        stalls += (stalls.empty() ? "" : ",") + std::to_string(frame) + ":" + std::to_string(ms);
    // The -1 defaults are written out too and read back as -1, so they keep their meaning.
    return {
        {seedVariable, std::to_string(settings.seed)},
        {startVariable, std::to_string(settings.schedule.start)},
        {stallsVariable, stalls},
        {quitAfterVariable, std::to_string(settings.quitAfter)},
        {resizeAtVariable, std::to_string(settings.resizeAt)},
        {failModeVariable, std::to_string(settings.failVideoModeCall)},
        {dumpDirVariable, settings.dumpDir},
        {dumpFramesVariable, listOf(settings.dumpFrames)},
        {statsVariable, settings.statsFile},
        {holdAtVariable, listOf(settings.holdAt)},
        {holdFileVariable, settings.holdFile},
        {realSleepVariable, settings.realSleep ? "1" : "0"},
    };
}

DrivenClockSettings settingsFrom(const std::function<const char*(const char*)>& lookup)
{
    DrivenClockSettings settings;
    // Empty counts as missing because environmentOf writes empty text for an empty list or path.
    auto given = [&](const char* name) -> const char* {
        const char* value = lookup(name);
        return value && *value ? value : nullptr;
    };
    if (const char* v = given(seedVariable))
        settings.seed = unsigned(std::strtoul(v, nullptr, 10));
    if (const char* v = given(startVariable))
        settings.schedule.start = std::uint32_t(std::strtoull(v, nullptr, 10));
    if (const char* v = given(stallsVariable))
        for (const char* p = v; *p;) {
            char* end;
            long frame = std::strtol(p, &end, 10);
            // A malformed entry ends the list; the stalls read before it stay.
            if (end == p || *end != ':')
                break;
            // Adds rather than assigns, so "3:200,3:50" stalls frame 3 by 250 ms. The parse starts
            // after the colon and moves end past the milliseconds.
            settings.schedule.stalls[int(frame)] += std::uint32_t(std::strtoull(end + 1, &end, 10));
            p = *end == ',' ? end + 1 : end;
        }
    if (const char* v = given(quitAfterVariable))
        settings.quitAfter = std::atoi(v);
    if (const char* v = given(resizeAtVariable))
        settings.resizeAt = std::atoi(v);
    if (const char* v = given(failModeVariable))
        settings.failVideoModeCall = std::atoi(v);
    if (const char* v = given(dumpDirVariable))
        settings.dumpDir = v;
    if (const char* v = given(dumpFramesVariable))
        settings.dumpFrames = framesIn(v);
    if (const char* v = given(statsVariable))
        settings.statsFile = v;
    if (const char* v = given(holdAtVariable))
        settings.holdAt = framesIn(v);
    if (const char* v = given(holdFileVariable))
        settings.holdFile = v;
    // Only the exact text "1" turns this on; any other value turns it off.
    if (const char* v = given(realSleepVariable))
        settings.realSleep = std::string(v) == "1";
    return settings;
}
