// A full-screen animation of the screensaver kind: start-up, the frame loop
// and shutdown. Ends on a key, mouse movement or button, or a quit request.

#include "framerules.h"
#include "log.h"
#include "scene.h"
#include "sprite.h"

#include <SDL.h>

#include <cstdlib>
#include <ctime>

namespace {

SDL_Surface* setFullscreenMode()
{
    SDL_Surface* screen = SDL_SetVideoMode(screenWidth, screenHeight, screenDepth, SDL_FULLSCREEN);
    if (!screen)
        logLine(stderr, "[ERROR] Failed to set fullscreen video mode: %s\n", SDL_GetError());
    return screen;
}

void reportMissing(const Sprite& image, const char* line)
{
    if (!image.isLoaded())
        logLine(stdout, "%s\n", line);
}

enum class DrainResult { keepGoing, videoModeLost };

// Reads every pending event, logging each. A quit request clears `running`
// at any time; after the grace period input does too, and a resize sets the
// video mode again.
DrainResult drainEvents(Uint32 now, Uint32 startTicks, bool& running, SDL_Surface*& screen)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        logLine(stdout, "[DEBUG] Event type: %d\n", event.type);
        switch (actionForEvent(event.type, inGracePeriod(now, startTicks))) {
        case EventAction::quit:
            running = false;
            break;
        case EventAction::resetVideoMode:
            screen = setFullscreenMode();
            if (!screen)
                return DrainResult::videoModeLost;
            break;
        case EventAction::ignore:
            break;
        }
    }
    return DrainResult::keepGoing;
}

} // namespace

int main(int, char**)
{
    // Start-up.
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        return 1;
    // Every later way out, including the returns of 1, restores the display.
    std::atexit(SDL_Quit);

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    logLine(stdout, "[DEBUG] Attempting fullscreen 800x600\n");
    SDL_Surface* screen = setFullscreenMode();
    if (!screen)
        return 1;
    logLine(stdout, "[DEBUG] Got screen: %dx%d\n", screen->w, screen->h);
    SDL_EnableKeyRepeat(100, 30);

    Sprite sprite("img/BUBDRIV.EBF", true);
    Sprite background1("img/clouder.bmp", false);
    Sprite background2("img/SEEGRASS.BMP", true);
    reportMissing(sprite, "[ERROR] Sprite image failed to load!");
    reportMissing(background1, "[ERROR] Background 1 failed to load!");
    reportMissing(background2, "[ERROR] Background 2 failed to load!");

    const SceneImages images{sprite, background1, background2};
    const SceneSizes sizes = sizesOf(images);

    bool running = true;
    // Runners draw their first delays right after seeding.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const DelaySource nextDelay = randomDelay;
    SceneState scene = setUpScene(sizes.spriteWidth, nextDelay);

    const Uint32 startTicks = SDL_GetTicks();
    Uint32 lastTicks = SDL_GetTicks();
    SDL_ShowCursor(SDL_DISABLE);

    // The frame loop.
    while (running) {
        const Uint32 now = SDL_GetTicks();
        const double dt = frameDt(now, lastTicks);
        lastTicks = now;
        const Uint32 frameStart = now;
        logLine(stdout, "[DEBUG] Frame start\n");

        updateScene(scene, sizes, dt, nextDelay);

        if (drainEvents(now, startTicks, running, screen) == DrainResult::videoModeLost)
            return 1;

        SDL_FillRect(screen, nullptr, 0);
        drawScene(screen, images, scene);
        SDL_Flip(screen);

        const Sint32 frameTime = static_cast<Sint32>(SDL_GetTicks() - frameStart);
        const Uint32 delay = pacingDelay(frameTime);
        if (delay > 0)
            SDL_Delay(delay);
    }

    // Shutdown: the library first, then the images as they go out of scope.
    SDL_Quit();
    return 0;
}
