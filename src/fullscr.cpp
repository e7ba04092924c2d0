// A full-screen animation of the screensaver kind: start-up, the frame loop
// and shutdown. Ends on a key, mouse movement or button, or a quit request.

#include "shell/framerules.h"
#include "shell/log.h"
#include "display/presenter.h"
#include "scene/scene.h"
#include "scene/sceneimages.h"
#include "display/sdlcompat.h"
#include "shell/startup.h"
#include "display/xerrors.h"

#include <SDL.h>

#include <cstdlib>
#include <ctime>

namespace {

bool setVideoMode(Presenter& presenter)
{
    if (presenter.setVideoMode())
        return true;
    logLine(stderr, "[ERROR] Failed to set fullscreen video mode: %s\n", SDL_GetError());
    return false;
}

void reportMissing(const Sprite& image, const char* line)
{
    if (!image.isLoaded())
        logLine(stdout, "%s\n", line);
}

// What the events of one frame leave the loop with: whether to stop, and
// whether setting the video mode again failed.
struct DrainResult {
    bool quit;
    bool videoModeLost;
};

// Reads every pending event, logging each. A quit request counts at any time;
// after the grace period input does too, and a resize sets the video mode
// again, as does a new size of the screensaver's window. A failed mode ends
// the drain at once.
DrainResult drainEvents(Uint32 now, Uint32 startTicks, Presenter& presenter)
{
    DrainResult result{false, false};
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        logLine(stdout, "[DEBUG] Event type: %d\n", event.type);
        switch (actionForEvent(event.type, inGracePeriod(now, startTicks))) {
        case EventAction::quit:
            result.quit = true;
            break;
        case EventAction::resetVideoMode:
            result.videoModeLost = !setVideoMode(presenter);
            if (result.videoModeLost)
                return result;
            break;
        case EventAction::ignore:
            break;
        }
    }
    if (presenter.windowResized())
        result.videoModeLost = !setVideoMode(presenter);
    return result;
}

// Sleeps out what is left of the frame budget; a slow frame gets no sleep.
void paceFrame(Uint32 frameStart)
{
    const Sint32 frameTime = static_cast<Sint32>(SDL_GetTicks() - frameStart);
    const Uint32 delay = pacingDelay(frameTime);
    if (delay > 0)
        SDL_Delay(delay);
}

} // namespace

int main(int, char**)
{
    // Start-up.
    prepareProcess();
    setCompatLayerDefaults();
    watchXErrors(std::getenv("SDL_WINDOWID"));
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        logLine(stderr, "[ERROR] Could not start the video library: %s\n", SDL_GetError());
        return 1;
    }
    // Every later way out, including the returns of 1, restores the display.
    std::atexit(SDL_Quit);
    if (!videoDriverShowsAScreen())
        return 1;

    // Only an OpenGL mode reads this and none is set: harmless, and kept as
    // part of the fixed start-up sequence.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    logLine(stdout, "[DEBUG] Attempting fullscreen 800x600\n");
    if (!waitForInputGrab())
        return 0; // a quit request while another client held the grab
    // The scene is drawn on the presenter's canvas, which puts it on the display.
    Presenter presenter;
    if (!setVideoMode(presenter))
        return 1;
    logLine(stdout, "[DEBUG] Got screen: %dx%d\n", presenter.screen()->w, presenter.screen()->h);
    // A key pressed during the grace period and held keeps repeating, so it
    // still ends the run once the grace period is over.
    SDL_EnableKeyRepeat(100, 30);

    const SceneImages images = loadSceneImages("img", presenter.canvasFormat());
    if (quitRequested())
        return 0; // a quit request while the images loaded
    reportMissing(images.sprite, "[ERROR] Sprite image failed to load!");
    reportMissing(images.layer1, "[ERROR] Background 1 failed to load!");
    reportMissing(images.layer2, "[ERROR] Background 2 failed to load!");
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

        queueSignalledQuit();
        const DrainResult drained = drainEvents(now, startTicks, presenter);
        if (drained.videoModeLost)
            return 1;
        if (drained.quit)
            running = false;

        SDL_Surface* canvas = presenter.canvas();
        SDL_FillRect(canvas, nullptr, 0);
        // Each runner reads the clock afresh for its wobble: the wobble follows
        // the library's clock at the moment of drawing, not scene time.
        drawScene(canvas, images, scene, SDL_GetTicks);
        presenter.present();
        if (xErrorSeen())
            return 1;

        paceFrame(frameStart);
    }

    // Shutdown: the library first, then the images as they go out of scope.
    SDL_Quit();
    return xErrorSeen() ? 1 : 0;
}
