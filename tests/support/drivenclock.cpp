// A preload library that puts the program on a clock the test controls.
//
// SDL_GetTicks returns virtual milliseconds; SDL_Delay advances them instead
// of sleeping; time() returns a fixed calendar time, so the seed is known.
// Settings come from the environment:
//   DRIVEN_CLOCK_START       first tick count (default 0)
//   DRIVEN_CLOCK_FRAME_MS    milliseconds each frame's work takes (added at each flip)
//   DRIVEN_CLOCK_STALLS      "frame:ms,..." extra milliseconds after those flips
//   DRIVEN_CLOCK_TIME        what time() returns (default 1000000000)
//   DRIVEN_CLOCK_QUIT_AFTER  push a quit request after this many flips, and every flip after
//   DRIVEN_CLOCK_RESIZE_AT   push a resize event after this flip
//   DRIVEN_CLOCK_FAIL_MODE   make this call of SDL_SetVideoMode fail (1 = first)
//   DRIVEN_CLOCK_DUMP_DIR    folder for screen dumps, "frame-N.bmp" ...
//   DRIVEN_CLOCK_DUMP_FRAMES "N,N,..." which flips to dump
//   DRIVEN_CLOCK_STATS       file that receives "flip ticks blits" per frame
//   DRIVEN_CLOCK_HOLD        while this file does not exist the clock stands still
//                            and SDL_Delay sleeps for real (for input tests on X)
//   DRIVEN_CLOCK_REAL_SLEEP  when 1, SDL_Delay also sleeps for real
//   DRIVEN_CLOCK_PAUSE_AT    after this flip, create the file DRIVEN_CLOCK_PAUSE_FILE
//                            and hold the frame on screen until that file is removed

#include <SDL.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>

namespace {

struct DrivenClock {
    Uint32 ticks = 0;
    long long frameMs = 0;
    std::map<long long, long long> stalls;
    time_t calendarTime = 1000000000;
    long long quitAfter = -1;
    long long resizeAt = -1;
    long long failModeCall = -1;
    std::string dumpDir;
    std::set<long long> dumpFrames;
    std::FILE* stats = nullptr;
    std::string holdFile;
    bool realSleep = false;
    long long pauseAt = -1;
    std::string pauseFile;

    long long flips = 0;
    long long blitsThisFrame = 0;
    long long modeCalls = 0;
    bool settingMode = false; // the library flips once itself while setting a full-screen mode

    DrivenClock()
    {
        if (const char* v = std::getenv("DRIVEN_CLOCK_START"))
            ticks = Uint32(std::strtoull(v, nullptr, 10));
        if (const char* v = std::getenv("DRIVEN_CLOCK_FRAME_MS"))
            frameMs = std::atoll(v);
        if (const char* v = std::getenv("DRIVEN_CLOCK_TIME"))
            calendarTime = time_t(std::atoll(v));
        if (const char* v = std::getenv("DRIVEN_CLOCK_QUIT_AFTER"))
            quitAfter = std::atoll(v);
        if (const char* v = std::getenv("DRIVEN_CLOCK_RESIZE_AT"))
            resizeAt = std::atoll(v);
        if (const char* v = std::getenv("DRIVEN_CLOCK_FAIL_MODE"))
            failModeCall = std::atoll(v);
        if (const char* v = std::getenv("DRIVEN_CLOCK_DUMP_DIR"))
            dumpDir = v;
        if (const char* v = std::getenv("DRIVEN_CLOCK_STALLS"))
            for (const char* p = v; *p;) {
                char* end;
                long long frame = std::strtoll(p, &end, 10);
                if (*end != ':')
                    break;
                stalls[frame] += std::strtoll(end + 1, &end, 10);
                p = (*end == ',') ? end + 1 : end;
            }
        if (const char* v = std::getenv("DRIVEN_CLOCK_DUMP_FRAMES"))
            for (const char* p = v; *p;) {
                char* end;
                dumpFrames.insert(std::strtoll(p, &end, 10));
                if (end == p)
                    break;
                p = (*end == ',') ? end + 1 : end;
            }
        if (const char* v = std::getenv("DRIVEN_CLOCK_STATS"))
            stats = std::fopen(v, "w");
        if (const char* v = std::getenv("DRIVEN_CLOCK_HOLD"))
            holdFile = v;
        if (const char* v = std::getenv("DRIVEN_CLOCK_PAUSE_AT"))
            pauseAt = std::atoll(v);
        if (const char* v = std::getenv("DRIVEN_CLOCK_PAUSE_FILE"))
            pauseFile = v;
        if (const char* v = std::getenv("DRIVEN_CLOCK_REAL_SLEEP"))
            realSleep = std::strcmp(v, "1") == 0;
    }

    bool held() const { return !holdFile.empty() && access(holdFile.c_str(), F_OK) != 0; }

    void advance(long long ms)
    {
        if (!held())
            ticks += Uint32(ms);
    }
};

DrivenClock& drivenClock()
{
    static DrivenClock instance;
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
        event.resize.w = 800;
        event.resize.h = 600;
    }
    SDL_PushEvent(&event);
}

} // namespace

extern "C" {

Uint32 SDL_GetTicks(void) { return drivenClock().ticks; }

void SDL_Delay(Uint32 ms)
{
    DrivenClock& c = drivenClock();
    if (c.realSleep || c.held())
        usleep(useconds_t(ms) * 1000);
    c.advance(ms);
}

time_t time(time_t* result)
{
    if (result)
        *result = drivenClock().calendarTime;
    return drivenClock().calendarTime;
}

int SDL_UpperBlit(SDL_Surface* source, SDL_Rect* sourceRect, SDL_Surface* target, SDL_Rect* targetRect)
{
    static auto upperBlit = real<int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_UpperBlit");
    ++drivenClock().blitsThisFrame;
    return upperBlit(source, sourceRect, target, targetRect);
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    static auto setVideoMode = real<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode");
    DrivenClock& c = drivenClock();
    if (++c.modeCalls == c.failModeCall) {
        SDL_SetError("video mode refused by the test");
        return nullptr;
    }
    c.settingMode = true;
    SDL_Surface* screen = setVideoMode(width, height, bpp, flags);
    c.settingMode = false;
    return screen;
}

int SDL_Flip(SDL_Surface* screen)
{
    static auto flip = real<int (*)(SDL_Surface*)>("SDL_Flip");
    int result = flip(screen);
    DrivenClock& c = drivenClock();
    if (c.settingMode)
        return result;
    ++c.flips;
    if (c.dumpFrames.count(c.flips) && !c.dumpDir.empty()) {
        std::string path = c.dumpDir + "/frame-" + std::to_string(c.flips) + ".bmp";
        SDL_SaveBMP(screen, path.c_str());
    }
    if (c.flips == c.pauseAt && !c.pauseFile.empty()) {
        if (std::FILE* marker = std::fopen(c.pauseFile.c_str(), "w"))
            std::fclose(marker);
        while (access(c.pauseFile.c_str(), F_OK) == 0)
            usleep(10000);
    }
    if (c.stats) {
        std::fprintf(c.stats, "%lld %u %lld\n", c.flips, c.ticks, c.blitsThisFrame);
        std::fflush(c.stats);
    }
    c.blitsThisFrame = 0;
    c.advance(c.frameMs);
    auto stall = c.stalls.find(c.flips);
    if (stall != c.stalls.end())
        c.advance(stall->second);
    if (c.flips == c.resizeAt)
        pushEvent(SDL_VIDEORESIZE);
    // Asked again every frame, so a request made inside the grace period still ends the run.
    if (c.quitAfter >= 0 && c.flips >= c.quitAfter)
        pushEvent(SDL_QUIT);
    return result;
}

} // extern "C"
