// A preload library that puts the program on a clock the test controls.
//
// SDL_GetTicks returns virtual milliseconds; SDL_Delay advances them instead
// of sleeping; time() returns a fixed calendar time, so the seed is known.
// At given frames it dumps the screen, pushes events, stalls the clock or
// holds the program still; clocksettings.h lists the settings, which come
// from the environment. A frame ends where the screen goes to the display:
// the library's flip or update, or the program's own put of the frame
// (XShmPutImage, then XSync to wait for the server), which it makes on
// sdl12-compat and wherever it scales or converts the frames. A frame in
// which nothing changed puts nothing of its own and is not counted: every
// scene the tests drive has a moving layer.

#include "clocksettings.h"
#include "base/screenmode.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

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
    bool flipping = false; // inside the library's flip
    bool updating = false; // inside the library's update of rectangles
    bool putMade = false;  // the program's own put of a frame, waiting for its XSync
    long long blitsThisFrame = 0;
    long long modeCalls = 0;
    bool settingMode = false; // the library flips once itself while setting a full-screen mode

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

} // namespace

extern "C" {

Uint32 SDL_GetTicks(void) { return clockState().ticks; }

void SDL_Delay(Uint32 ms)
{
    ClockState& c = clockState();
    if (c.settings.realSleep || c.held())
        usleep(useconds_t(ms) * 1000);
    c.advance(ms);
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
    c.settingMode = true;
    SDL_Surface* screen = setVideoMode(width, height, bpp, flags);
    c.settingMode = false;
    return screen;
}

// A frame ends with the screen put on the display: flipped whole, or the
// parts that changed updated (which the library's flip may do itself).
static void endFrame(SDL_Surface* screen);

int SDL_Flip(SDL_Surface* screen)
{
    static auto flip = real<int (*)(SDL_Surface*)>("SDL_Flip");
    ClockState& c = clockState();
    c.flipping = true;
    int result = flip(screen);
    c.flipping = false;
    if (!c.settingMode)
        endFrame(screen);
    return result;
}

void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects)
{
    static auto update = real<void (*)(SDL_Surface*, int, SDL_Rect*)>("SDL_UpdateRects");
    ClockState& c = clockState();
    c.updating = true;
    update(screen, count, rects);
    c.updating = false;
    if (!c.settingMode && !c.flipping)
        endFrame(screen);
}

// The libraries load Xlib themselves, so only the program's own calls come
// here; the checks keep it so if a library did not.
Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sourceX, int sourceY, int x, int y,
                  unsigned width, unsigned height, Bool sendEvent)
{
    static auto putImage
        = real<Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool)>("XShmPutImage");
    ClockState& c = clockState();
    if (!c.flipping && !c.updating && !c.settingMode)
        c.putMade = true;
    return putImage(display, drawable, gc, image, sourceX, sourceY, x, y, width, height, sendEvent);
}

int XSync(Display* display, Bool discard)
{
    static auto sync = real<int (*)(Display*, Bool)>("XSync");
    const int result = sync(display, discard);
    ClockState& c = clockState();
    if (c.putMade) {
        c.putMade = false;
        endFrame(nullptr);
    }
    return result;
}

// `screen`: null for the program's own put, which leaves no screen to dump.
static void endFrame(SDL_Surface* screen)
{
    ClockState& c = clockState();
    if (c.held()) {
        c.blitsThisFrame = 0;
        return;
    }
    const DrivenClockSettings& s = c.settings;
    ++c.frames;
    if (s.dumpFrames.count(int(c.frames)) && !s.dumpDir.empty() && screen) {
        std::string path = s.dumpDir + "/frame-" + std::to_string(c.frames) + ".bmp";
        if (SDL_SaveBMP(screen, path.c_str()) != 0)
            std::fprintf(stderr, "driven clock: cannot dump %s: %s\n", path.c_str(), SDL_GetError());
    }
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

} // extern "C"
