/*
 * Pure decisions for the frame loop: elapsed time, what an event leads to, and how long to sleep.
 */
#include "shell/framerules.h"

double frameDt(Uint32 now, Uint32 lastTicks)
{
    // From 0xFFFFFFF0 to 0x10 across the wrap gives 32 ms, so 0.032 s.
    Uint32 elapsed = now - lastTicks;
    return static_cast<double>(elapsed) / 1000.0;
}

bool inGracePeriod(Uint32 now, Uint32 startTicks)
{
    return now - startTicks < inputGraceMs;
}

EventAction actionForEvent(Uint8 type, bool inGrace, InputOwner input)
{
    // This comes before the switch, so during grace the input owner makes no difference.
    if (inGrace)
        return type == SDL_QUIT ? EventAction::quit : EventAction::ignore;
    switch (type) {
    case SDL_KEYDOWN:
        return input != InputOwner::daemon ? EventAction::quit : EventAction::ignore;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return input == InputOwner::user ? EventAction::quit : EventAction::ignore;
    case SDL_QUIT:
        return EventAction::quit;
    case SDL_VIDEORESIZE:
        return EventAction::resetVideoMode;
    default:
        return EventAction::ignore;
    }
}

Uint32 pacingDelay(Sint32 frameTime)
{
    if (frameTime >= frameBudgetMs)
        return 0;
    // Without this, a frame time of -100 would sleep 133 ms.
    if (frameTime < 0)
        return frameBudgetMs;
    return static_cast<Uint32>(frameBudgetMs - frameTime);
}
