// A full-screen animation of the screensaver kind: start-up, the frame loop
// and shutdown. Ends on a key, mouse movement or button, or a quit request.

#include "base/frameseam.h"
#include "base/log.h"
#include "base/printable.h"
#include "base/screenmode.h"
#include "base/settings.h"
#include "display/platform.h"
#include "display/presenter.h"
#include "display/sdlcompat.h"
#include "images/framedamage.h"
#include "images/scenedraw.h"
#include "shell/framerules.h"
#include "shell/framestep.h"
#include "shell/startup.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

namespace {

// In the screensaver mode the mode is set in the daemon's window, and the
// line names it.
void reportVideoModeFailure(const RunSettings& settings)
{
    if (settings.ownWindow)
        logLine(stderr, "[ERROR] Failed to set the video mode in a window of its own: %s\n", SDL_GetError());
    else if (settings.embeddedWindow)
        logLine(stderr, "[ERROR] Failed to set the video mode in window 0x%lx: %s\n", *settings.embeddedWindow,
                SDL_GetError());
    else
        logLine(stderr, "[ERROR] Failed to set fullscreen video mode: %s\n", SDL_GetError());
}

bool setVideoMode(Presenter& presenter, const RunSettings& settings, DisplayPlatform& platform)
{
    platform.beforeModeSet();
    if (!presenter.setVideoMode()) {
        reportVideoModeFailure(settings);
        return false;
    }
    platform.afterModeSet(presenter.fullScreen());
    return true;
}

// A key pressed during the grace period and held keeps repeating, so it
// still ends the run once the grace period is over.
void setKeyRepeat()
{
    SDL_EnableKeyRepeat(100, 30);
}

// Full screen on a screen of a new size. The classic library reads the
// screen's modes when its video starts, and knows none larger than the
// screen was then (nor a smaller one that fits a shrunk screen): its video
// is started again first, which makes its window anew, and the settings
// it forgets are set again.
bool followNewScreen(Presenter& presenter, const RunSettings& settings, DisplayPlatform& platform)
{
    if (!settings.compatLayer) {
        platform.beforeModeSet();
        presenter.releaseScreen();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
            logLine(stderr, "[ERROR] Could not start the video library: %s\n", SDL_GetError());
            return false;
        }
        setKeyRepeat();
        SDL_ShowCursor(SDL_DISABLE);
    }
    return setVideoMode(presenter, settings, platform);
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
// again. A failed mode ends the drain at once.
DrainResult drainEvents(bool inGrace, Presenter& presenter, const RunSettings& settings, DisplayPlatform& platform)
{
    const InputOwner input = settings.embeddedWindow ? InputOwner::daemon
                             : settings.ownWindow    ? InputOwner::userInAWindow
                                                     : InputOwner::user;
    DrainResult result{false, false};
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        logLine(stdout, "[DEBUG] Event type: %d\n", event.type);
        if (event.type == SDL_VIDEORESIZE)
            presenter.ownWindowResized(event.resize.w, event.resize.h);
        switch (actionForEvent(event.type, inGrace, input)) {
        case EventAction::quit:
            result.quit = true;
            break;
        case EventAction::resetVideoMode:
            result.videoModeLost = !setVideoMode(presenter, settings, platform);
            if (result.videoModeLost)
                return result;
            break;
        case EventAction::ignore:
            break;
        }
    }
    return result;
}

// The fullscr command takes the options and runs this program without any;
// asked, it only says what it is, before anything starts. None when there is
// no argument: the run goes on.
std::optional<int> answerArguments(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    const bool help = std::strcmp(argv[1], "--help") == 0;
    if (help || std::strcmp(argv[1], "--version") == 0) {
        std::fputs(help ? "fullscr's program: run the fullscr command (see fullscr(6))\n"
                        : "fullscr " FULLSCR_VERSION "\n",
                   stdout);
        return 0;
    }
    logLine(stderr, "fullscr's program takes no arguments: %s (run the fullscr command; see fullscr(6))\n",
            printable(argv[1]).c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> answered = answerArguments(argc, argv))
        return *answered;
    // Start-up.
    prepareProcess();
    RunSettings settings = readRunSettings();
    keepDebugLines(settings.debugLines);
    quietTextArtDriver(settings);
    setCompatLayerDefaults(settings);
    // Lives to the end of main, past the library's shutdown.
    DisplayPlatform::Opened opened = DisplayPlatform::open(settings, quitRequestArrives);
    if (!opened.platform)
        return opened.refusedWith;
    DisplayPlatform& platform = *opened.platform;
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        logLine(stderr, "[ERROR] Could not start the video library: %s\n", SDL_GetError());
        return 1;
    }
    // Every later way out, including the returns of 1, restores the display.
    std::atexit(SDL_Quit);
    noteChosenDriver(settings);
    if (!videoDriverShowsAScreen(settings))
        return 1;

    // Only an OpenGL mode reads this and none is set: harmless, and kept as
    // part of the fixed start-up sequence.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    logLine(stdout, "[DEBUG] Attempting fullscreen 800x600\n");
    if (settings.ownWindow)
        SDL_WM_SetCaption("fullscr", "fullscr");
    if (!platform.waitForFreeInput(settings, quitRequestArrives))
        return 0; // a quit request while another client held the grab
    // The scene is drawn on the presenter's canvas, which puts it on the display.
    Presenter presenter(settings, platform.watchedWindow(), platform.connection());
    if (!setVideoMode(presenter, settings, platform))
        return 1;
    logLine(stdout, "[DEBUG] Got screen: %dx%d\n", presenter.screenSize().width, presenter.screenSize().height);
    setKeyRepeat();

    // The presenter's canvases are all 5-6-5, and so is a 16-bit screen drawn
    // into unless it is 5-5-5: images for 5-6-5 fit the canvas of every later
    // mode and keep their spans alone. Others keep their converted copy, for
    // the library's blit onto a canvas of another format.
    const SDL_PixelFormat& canvas = *presenter.canvasFormat();
    const bool canvasFormatKept = canvas.BitsPerPixel == screenDepth && canvas.Rmask == 0xF800
                                  && canvas.Gmask == 0x07E0 && canvas.Bmask == 0x001F;
    const SceneImages images =
        loadSceneImages("img", &canvas, canvasFormatKept ? Sprite::Blitting::opaqueSpansAlone : Sprite::Blitting::opaqueSpans,
                        quitRequested);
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

    // A test's preloaded library may drive the clock and hear of each frame.
    const FrameSeam seam = FrameSeam::find();
    FrameClock clock(seam.ticksOr(SDL_GetTicks), seam.delayOr(SDL_Delay));
    // In a window of its own the pointer is the user's to move about.
    if (!settings.ownWindow)
        SDL_ShowCursor(SDL_DISABLE);

    std::optional<FrameLayout> lastLayout; // of the frame before
    RowMask changed;

    // The frame loop.
    while (running) {
        stepFrame(clock, scene, sizes, nextDelay, [] { logLine(stdout, "[DEBUG] Frame start\n"); });

        platform.pump();
        queueSignalledQuit();
        const DrainResult drained = drainEvents(clock.inGracePeriod(), presenter, settings, platform);
        if (drained.videoModeLost)
            return 1;
        platform.afterEvents();
        if (drained.quit)
            running = false;

        // A monitor added, removed or resized: the mode follows the screen.
        if (platform.takeScreenChange() && presenter.followScreen() && !followNewScreen(presenter, settings, platform))
            return 1;
        if (!presenter.beginFrame()) {
            reportVideoModeFailure(settings);
            return 1;
        }
        // Each runner reads the clock afresh for its wobble: the wobble follows
        // the library's clock at the moment of drawing, not scene time.
        FrameTicks drawingTicks(clock.ticks());
        const TickSource ticks = [&drawingTicks] { return drawingTicks(); };
        // What the frame changes, from where the scene puts its parts: the
        // rest is neither drawn nor put again.
        const FrameLayout layout = layoutOf(images, scene, ticks);
        if (lastLayout)
            changedPieces(images, *lastLayout, layout, changed);
        lastLayout = layout;
        presenter.present(
            [&](SDL_Surface* canvas, int sceneTop) {
                drawingTicks.rewind();
                drawScene(canvas, images, scene, ticks, sceneTop);
            },
            changed.empty() ? nullptr : &changed);
        seam.frameEnded();
        if (platform.errorSeen())
            return 1;

        clock.pace();
    }

    // Shutdown: the library first, then the images as they go out of scope.
    SDL_Quit();
    return platform.errorSeen() ? 1 : 0;
}
