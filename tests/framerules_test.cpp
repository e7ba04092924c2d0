/*
 * Checks the rules the frame loop decides by: what an event does to the run, whether start-up's
 * grace period still holds, how long a frame's step is and how long to sleep after it. Each rule
 * is called directly with plain numbers, so no window, clock or order of tests matters. The event
 * tests vary the type, the grace flag and the owner of the input; the timing tests pass tick
 * counts or durations at their limits, where unsigned wrap or signed overflow would show.
 */
#include "shell/framerules.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(EventRules, OnlyKeyDownMouseAndQuitEndTheProgram)
{
    // The last two rows, 0 and 255, are the ends of the byte's range: a type without a rule must
    // be ignored, not end the run.
    struct Case {
        Uint8 type;
        EventAction action;
    } cases[] = {
        {SDL_ACTIVEEVENT, EventAction::ignore},     {SDL_KEYDOWN, EventAction::quit},
        {SDL_KEYUP, EventAction::ignore},           {SDL_MOUSEMOTION, EventAction::quit},
        {SDL_MOUSEBUTTONDOWN, EventAction::quit},   {SDL_MOUSEBUTTONUP, EventAction::quit},
        {SDL_JOYAXISMOTION, EventAction::ignore},   {SDL_JOYBALLMOTION, EventAction::ignore},
        {SDL_JOYHATMOTION, EventAction::ignore},    {SDL_JOYBUTTONDOWN, EventAction::ignore},
        {SDL_JOYBUTTONUP, EventAction::ignore},     {SDL_QUIT, EventAction::quit},
        {SDL_SYSWMEVENT, EventAction::ignore},      {SDL_VIDEORESIZE, EventAction::resetVideoMode},
        {SDL_VIDEOEXPOSE, EventAction::ignore},     {SDL_USEREVENT, EventAction::ignore},
        {0, EventAction::ignore},                   {255, EventAction::ignore},
    };
    for (const Case& c : cases)
        EXPECT_EQ(actionForEvent(c.type, false, InputOwner::user), c.action) << "event type " << int(c.type);
}

// In a screensaver's window the daemon owns the input: after the grace
// period as during it, only a quit request ends the run, and a resize still
// sets the mode again.
TEST(EventRules, InAScreensaversWindowNoInputEndsTheRun)
{
    // The counter is an int because a Uint8 would go from 255 back to 0 and the loop would never
    // end.
    for (int type = 0; type < 256; ++type) {
        const EventAction expected = type == SDL_QUIT          ? EventAction::quit
                                     : type == SDL_VIDEORESIZE ? EventAction::resetVideoMode
                                                               : EventAction::ignore;
        EXPECT_EQ(actionForEvent(static_cast<Uint8>(type), false, InputOwner::daemon), expected)
            << "event type " << type;
        // A resize is where the two expectations differ: it sets the mode again after the grace
        // period but is ignored during it.
        const EventAction inGrace = type == SDL_QUIT ? EventAction::quit : EventAction::ignore;
        EXPECT_EQ(actionForEvent(static_cast<Uint8>(type), true, InputOwner::daemon), inGrace)
            << "event type " << type << " in the grace period";
    }
}

// In a window of its own a key or the window's close ends the run; the
// pointer over the window does not.
TEST(EventRules, InAWindowOfItsOwnOnlyAKeyOrAQuitEndsTheRun)
{
    for (int type = 0; type < 256; ++type) {
        const EventAction expected = type == SDL_QUIT || type == SDL_KEYDOWN ? EventAction::quit
                                     : type == SDL_VIDEORESIZE               ? EventAction::resetVideoMode
                                                                             : EventAction::ignore;
        EXPECT_EQ(actionForEvent(static_cast<Uint8>(type), false, InputOwner::userInAWindow), expected)
            << "event type " << type;
    }
}

TEST(EventRules, DuringTheGracePeriodOnlyAQuitRequestCounts)
{
    // This covers the resize too, so the grace flag has to be tested before the event's own rule.
    for (int type = 0; type < 256; ++type) {
        const EventAction expected = type == SDL_QUIT ? EventAction::quit : EventAction::ignore;
        EXPECT_EQ(actionForEvent(static_cast<Uint8>(type), true, InputOwner::user), expected) << "event type " << type;
    }
}

TEST(EventRules, GracePeriodEndsAtFiveHundredMillisecondsAcrossTheWrap)
{
    // Elapsed time is the unsigned difference: from 0xFFFFFFFF to 498 is 499 ms, still inside. In
    // the last row a signed difference would be -1 and look like the grace period.
    struct Case {
        Uint32 start;
        Uint32 now;
        bool ignored;
    } cases[] = {
        {1000, 1000, true},
        {1000, 1499, true},
        {1000, 1500, false},
        {0xFFFFFF00u, 0xFFFFFF00u + 499, true},     // 499 ms, wrapping past zero
        {0xFFFFFF00u, 0xFFFFFF00u + 500, false},    // 500 ms, wrapped
        {0xFFFFFFFFu, 498, true},
        {0xFFFFFFFFu, 499, false},
        {0, 0xFFFFFFFFu, false},                    // 49 days in
    };
    // The current count goes first, the reverse of the table's columns; both are Uint32, so a swap
    // would compile.
    for (const Case& c : cases)
        EXPECT_EQ(inGracePeriod(c.now, c.start), c.ignored) << "start " << c.start << " now " << c.now;
}

TEST(FrameClock, DtIsTheTickDifferenceInSecondsAcrossTheWrap)
{
    // From 0xFFFFFFF0 to 0x10 is 0x20 ticks, 32 ms. The hour in the last row must come back whole:
    // the step has no upper cap.
    struct Case {
        Uint32 last;
        Uint32 now;
        double dt;
    } cases[] = {
        {1000, 1033, 0.033},
        {5, 5, 0.0},
        {0xFFFFFFF0u, 0x10u, 0.032},
        {0xFFFFFFFFu, 0, 0.001},
        {0, 3600000, 3600.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(frameDt(c.now, c.last), c.dt) << "last " << c.last << " now " << c.now;
}

TEST(FramePacing, SleepsOutTheRestOfThirtyThreeMilliseconds)
{
    // The frame time is signed, so a clock that went backwards shows as negative. The limits
    // matter: 33 - 40 stored as a Uint32 would be a sleep of some 49 days, and 33 - INT_MIN
    // overflows, so both ends need handling before the subtraction's result is used.
    struct Case {
        Sint32 frameTime;
        Uint32 delay;
    } cases[] = {
        {0, 33}, {10, 23}, {32, 1}, {33, 0}, {40, 0}, {INT_MAX, 0},
        // A clock that went backwards never buys more than one frame of sleep.
        {-1, 33}, {-5000, 33}, {INT_MIN, 33},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pacingDelay(c.frameTime), c.delay) << "frame time " << c.frameTime;
}

} // namespace
