// A preload library that puts the program on a clock the test controls.
//
// It drives the program through the program's own seam (base/frameseam.h):
// the seam's ticks are virtual milliseconds, its delay advances them instead
// of sleeping, and at the end of each frame it dumps the screen, pushes
// events, stalls the clock or holds the program still. time() returns a
// fixed calendar time, so the seed is known. clocksettings.h lists the
// settings, which come from the environment. Only two of the library's own
// calls are hooked, where a test must see the real ones: the blits, which
// it counts, and the video mode, which it can make fail.

#include "clocksettings.h"
#include "base/frameseam.h"
#include "base/screenmode.h"

#include <SDL.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct ClockState {
    DrivenClockSettings settings = settingsFrom([](const char* name) { return std::getenv(name); });
    Uint32 ticks = settings.schedule.start;
    std::FILE* stats = settings.statsFile.empty() ? nullptr : std::fopen(settings.statsFile.c_str(), "w");
    bool holding = false;

    long long frames = 0;
    long long blitsThisFrame = 0;
    long long modeCalls = 0;

    ClockState()
    {
        if (settings.holdAt.count(0))
            startHolding();
    }

    void startHolding()
    {
        if (settings.holdFile.empty())
            return;
        std::FILE* marker = std::fopen(settings.holdFile.c_str(), "w");
        if (!marker) {
            std::fprintf(stderr, "driven clock: cannot make %s\n", settings.holdFile.c_str());
            return;
        }
        std::fclose(marker);
        holding = true;
    }

    // The test ends a hold by removing the file.
    bool held()
    {
        if (holding && access(settings.holdFile.c_str(), F_OK) != 0)
            holding = false;
        return holding;
    }

    void advance(Uint32 ms)
    {
        if (!held())
            ticks += ms;
    }
};

ClockState& clockState()
{
    static ClockState instance;
    return instance;
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void pushEvent(Uint8 type)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    if (type == SDL_VIDEORESIZE) {
        event.resize.w = screenWidth;
        event.resize.h = screenHeight;
    }
    SDL_PushEvent(&event);
}

// The library's screen: the frame itself under the dummy driver, where the
// replays dump, as the scene is drawn straight into it there. (Where the
// program puts its frames on X itself, that screen is not what is shown.)
void dump(const std::string& path)
{
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!screen)
        return;
    if (SDL_SaveBMP(screen, path.c_str()) != 0)
        std::fprintf(stderr, "driven clock: cannot dump %s: %s\n", path.c_str(), SDL_GetError());
}

} // namespace

extern "C" {

std::uint32_t fullscr_seam_ticks(void) { return clockState().ticks; }

void fullscr_seam_delay(std::uint32_t ms)
{
    ClockState& c = clockState();
    if (c.settings.realSleep || c.held())
        usleep(useconds_t(ms) * 1000);
    c.advance(ms);
}

void fullscr_seam_frame_end(void)
{
    ClockState& c = clockState();
    if (c.held()) {
        c.blitsThisFrame = 0;
        return;
    }
    const DrivenClockSettings& s = c.settings;
    ++c.frames;
    if (s.dumpFrames.count(int(c.frames)) && !s.dumpDir.empty())
        dump(s.dumpDir + "/frame-" + std::to_string(c.frames) + ".bmp");
    if (c.stats) {
        std::fprintf(c.stats, "%lld %u %lld\n", c.frames, c.ticks, c.blitsThisFrame);
        std::fflush(c.stats);
    }
    c.blitsThisFrame = 0;
    auto stall = s.schedule.stalls.find(int(c.frames));
    if (stall != s.schedule.stalls.end())
        c.advance(stall->second);
    if (c.frames == s.resizeAt)
        pushEvent(SDL_VIDEORESIZE);
    // Asked again every frame, so a request made inside the grace period still ends the run.
    if (s.quitAfter >= 0 && c.frames >= s.quitAfter)
        pushEvent(SDL_QUIT);
    if (s.holdAt.count(int(c.frames)))
        c.startHolding();
}

time_t time(time_t* result)
{
    const time_t seed = time_t(clockState().settings.seed);
    if (result)
        *result = seed;
    return seed;
}

int SDL_UpperBlit(SDL_Surface* source, SDL_Rect* sourceRect, SDL_Surface* target, SDL_Rect* targetRect)
{
    static auto upperBlit = real<int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_UpperBlit");
    ++clockState().blitsThisFrame;
    return upperBlit(source, sourceRect, target, targetRect);
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    static auto setVideoMode = real<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode");
    ClockState& c = clockState();
    if (++c.modeCalls == c.settings.failVideoModeCall) {
        SDL_SetError("video mode refused by the test");
        return nullptr;
    }
    return setVideoMode(width, height, bpp, flags);
}

} // extern "C"
