// A full-screen animation of the screensaver kind: start-up, the frame loop
// and shutdown. Ends on a key, mouse movement or button, or a quit request.

#include "display/presenter.h"
#include "display/sdlcompat.h"
#include "display/sharedmemory.h"
#include "display/windowcheck.h"
#include "display/x11.h"
#include "display/x11connection.h"
#include "display/x11window.h"
#include "images/scenedraw.h"
#include "shell/framerules.h"
#include "shell/framestep.h"
#include "base/log.h"
#include "base/printable.h"
#include "base/settings.h"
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

// What the program holds of the display besides the presenter: its own
// connection to the X server, and the full screen's input.
struct DisplayHold {
    XConnection* x;                       // null without X
    std::unique_ptr<FocusedScreen> focus; // null outside full screen on X
};

bool setVideoMode(Presenter& presenter, const RunSettings& settings, DisplayHold& hold)
{
    hold.focus.reset();
    if (!presenter.setVideoMode()) {
        reportVideoModeFailure(settings);
        return false;
    }
    // The library has grabbed the keyboard and pointer for its full screen:
    // let go, so that a screen locker can take them while the scene plays.
    if (hold.x && (presenter.screen()->flags & SDL_FULLSCREEN))
        hold.focus = FocusedScreen::take(*hold.x, !settings.compatLayer);
    return true;
}

// The keys of the full screen that only the program's connection heard go
// to the event queue, as the library's own would.
void queueHeardKeys(DisplayHold& hold)
{
    if (!hold.focus)
        return;
    for (const bool pressed : hold.focus->takeKeys()) {
        SDL_Event key{};
        key.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        key.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&key);
    }
}

// The program's own connection to the X server, where the library is to
// show on X: opened before the library starts, and kept to the end.
std::unique_ptr<XConnection> connectToX(const RunSettings& settings)
{
    if (settings.driverAsked && !settings.x11Asked)
        return nullptr;
    std::unique_ptr<XConnection> x = XConnection::open();
    if (x && !x->seesSystemVSegments())
        refuseLibrarySegments();
    return x;
}

// The screensaver's window, looked at before the library starts.
struct LookedAt {
    std::unique_ptr<WatchedWindow> window; // null: nothing to watch (no X, or full screen)
    bool refused = false;
    bool quietly = false; // refused because the run was asked to end: status 0, no line
};

// In the screensaver mode on X, reads the window before the library does:
// one the scene cannot be shown in is refused with one line (none when the
// run was asked to end meanwhile); for the rest the library is told the
// window's visual and screen.
LookedAt lookAtWindow(const RunSettings& settings, XConnection* x)
{
    LookedAt looked;
    // Without a connection the library finds no display either, and says so.
    if (!settings.embeddedWindow || !x)
        return looked;
    auto window = std::make_unique<WatchedWindow>(*x, *settings.embeddedWindow);
    const WindowVerdict verdict = judgeWindow(window->facts(), settings.compatLayer);
    if (!verdict.draw) {
        looked.refused = true;
        // A window gone before the program could look is how the daemon ends
        // a hack that has only just started: its quit signal has come, or
        // follows at once, and the run ends without a word.
        const WindowFacts& facts = window->facts();
        const bool gone = !facts.found && !facts.pixmap;
        looked.quietly = quitRequested() || (gone && quitRequestArrives(1000));
        if (!looked.quietly)
            logLine(stderr, "[ERROR] Cannot draw in window 0x%lx: %s\n", *settings.embeddedWindow, verdict.reason.c_str());
        return looked;
    }
    const WindowFacts& facts = window->facts();
    pointLibraryAtWindow(settings, window->visualId(),
                         facts.screen == facts.displaysScreen ? "" : displayOnScreen(window->displayName(), facts.screen));
    looked.window = std::move(window);
    return looked;
}

// The window's end ends the run at once, without a word, and without the
// library's shutdown: the id may already be a stranger's window.
void endIfWindowGone(const WatchedWindow* window)
{
    if (window && window->destroyed())
        std::_Exit(0);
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
DrainResult drainEvents(bool inGrace, Presenter& presenter, const RunSettings& settings, DisplayHold& hold)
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
            result.videoModeLost = !setVideoMode(presenter, settings, hold);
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
    // Both live to the end of main, past the library's shutdown: the
    // window gets its colormap back.
    const std::unique_ptr<XConnection> x = connectToX(settings);
    const LookedAt looked = lookAtWindow(settings, x.get());
    if (looked.refused)
        return looked.quietly ? 0 : 1;
    watchXErrors(settings.embeddedWindow.value_or(0));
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
    if (!waitForInputGrab(settings, x.get()))
        return 0; // a quit request while another client held the grab
    // The scene is drawn on the presenter's canvas, which puts it on the display.
    Presenter presenter(settings, looked.window.get(), x.get());
    DisplayHold hold{x.get(), nullptr};
    if (!setVideoMode(presenter, settings, hold))
        return 1;
    logLine(stdout, "[DEBUG] Got screen: %dx%d\n", presenter.screen()->w, presenter.screen()->h);
    // A key pressed during the grace period and held keeps repeating, so it
    // still ends the run once the grace period is over.
    SDL_EnableKeyRepeat(100, 30);

    const SceneImages images = loadSceneImages("img", presenter.canvasFormat(), Sprite::Blitting::opaqueSpans, quitRequested);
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

    FrameClock clock(SDL_GetTicks, SDL_Delay);
    // In a window of its own the pointer is the user's to move about.
    if (!settings.ownWindow)
        SDL_ShowCursor(SDL_DISABLE);

    // The frame loop.
    while (running) {
        stepFrame(clock, scene, sizes, nextDelay, [] { logLine(stdout, "[DEBUG] Frame start\n"); });

        // What the X server told the program's own connection, read once.
        if (x)
            x->readEvents();
        endIfWindowGone(looked.window.get());
        queueSignalledQuit();
        queueHeardKeys(hold);
        const DrainResult drained = drainEvents(clock.inGracePeriod(), presenter, settings, hold);
        if (drained.videoModeLost)
            return 1;
        if (hold.focus)
            hold.focus->keepReleased();
        if (drained.quit)
            running = false;

        // A monitor added, removed or resized: the mode follows the screen.
        if (x && x->takeScreenChange() && presenter.followScreen() && !setVideoMode(presenter, settings, hold))
            return 1;
        if (!presenter.beginFrame()) {
            reportVideoModeFailure(settings);
            return 1;
        }
        // Each runner reads the clock afresh for its wobble: the wobble follows
        // the library's clock at the moment of drawing, not scene time.
        FrameTicks drawingTicks(clock.ticks());
        const TickSource ticks = [&drawingTicks] { return drawingTicks(); };
        presenter.present([&](SDL_Surface* canvas, int sceneTop) {
            drawingTicks.rewind();
            drawScene(canvas, images, scene, ticks, sceneTop);
        });
        if (xErrorSeen())
            return 1;

        clock.pace();
    }

    // Shutdown: the library first, then the images as they go out of scope.
    SDL_Quit();
    return xErrorSeen() ? 1 : 0;
}
