#include "display/platform.h"

#include "base/log.h"
#include "base/settings.h"
#include "display/sdlcompat.h"
#include "display/sharedmemory.h"
#include "display/windowcheck.h"
#include "display/x11.h"
#include "display/x11connection.h"
#include "display/x11window.h"

#include <cstdlib>

namespace {

// The program's own connection to the X server, where the library is to
// show on X.
std::unique_ptr<XConnection> connectToX(const RunSettings& settings)
{
    if (settings.driverAsked && !settings.x11Asked)
        return nullptr;
    std::unique_ptr<XConnection> x = XConnection::open();
    // A server that cannot see the program's shared memory (one in another
    // IPC namespace) cannot see the libraries' either.
    if (x && !x->seesSystemVSegments())
        refuseLibrarySegments();
    return x;
}

} // namespace

DisplayPlatform::DisplayPlatform(const RunSettings& settings, std::unique_ptr<XConnection> x)
    : compatLayer(settings.compatLayer), x(std::move(x))
{
}

DisplayPlatform::~DisplayPlatform()
{
    focus.reset();
    watched.reset();
    x.reset();
}

DisplayPlatform::Opened DisplayPlatform::open(const RunSettings& settings, const QuitArrives& quitArrives)
{
    Opened opened;
    opened.platform.reset(new DisplayPlatform(settings, connectToX(settings)));
    DisplayPlatform& platform = *opened.platform;
    if (platform.x)
        skipComposeTable();
    // In the screensaver mode on X, the window is read before the library
    // reads it. Without a connection the library finds no display either,
    // and says so.
    if (settings.embeddedWindow && platform.x) {
        auto window = std::make_unique<WatchedWindow>(*platform.x, *settings.embeddedWindow);
        const WindowFacts& facts = window->facts();
        const WindowVerdict verdict = judgeWindow(facts, settings.compatLayer);
        if (!verdict.draw) {
            const bool gone = !facts.found && !facts.pixmap;
            // A window gone is followed by the daemon's quit signal at once.
            const bool quietly = quitArrives(0) || (gone && quitArrives(1000));
            if (!quietly)
                logLine(stderr, "[ERROR] Cannot draw in window 0x%lx: %s\n", *settings.embeddedWindow,
                        verdict.reason.c_str());
            opened.refusedWith = quietly ? 0 : 1;
            window.reset(); // before the connection it was read on
            opened.platform.reset();
            return opened;
        }
        // The library is told the window's visual and screen.
        pointLibraryAtWindow(settings, window->visualId(),
                             facts.screen == facts.displaysScreen ? ""
                                                                  : displayOnScreen(window->displayName(), facts.screen));
        platform.watched = std::move(window);
    }
    watchXErrors(settings.embeddedWindow.value_or(0));
    return opened;
}

bool DisplayPlatform::waitForFreeInput(const RunSettings& settings, const QuitArrives& quitArrives)
{
    // In a window of someone else's (SDL_WINDOWID) SDL grabs nothing; without
    // a connection, setting the mode will say what is wrong.
    if (settings.embeddedWindow || settings.chosenDriver != "x11" || !x)
        return true;
    InputGrabProbe probe(*x);
    bool said = false;
    while (!probe.inputFree()) {
        if (!said) {
            logLine(stdout, "[DEBUG] Waiting for another client to release the keyboard and pointer\n");
            said = true;
        }
        // Looked at again ten times a second; a quit request ends the wait.
        if (quitArrives(100))
            return false;
    }
    return !quitArrives(0);
}

void DisplayPlatform::beforeModeSet()
{
    focus.reset();
}

void DisplayPlatform::afterModeSet(bool fullScreen)
{
    // The library has grabbed the keyboard and pointer for its full screen:
    // let go, so that a screen locker can take them while the scene plays.
    if (x && fullScreen)
        focus = FocusedScreen::take(*x, !compatLayer);
}

void DisplayPlatform::pump()
{
    if (!x)
        return;
    x->readEvents();
    if (watched && watched->destroyed())
        std::_Exit(0);
    if (!focus)
        return;
    for (const bool pressed : focus->takeKeys()) {
        SDL_Event key{};
        key.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        key.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&key);
    }
}

void DisplayPlatform::afterEvents()
{
    if (focus)
        focus->keepReleased();
}

bool DisplayPlatform::takeScreenChange()
{
    return x && x->takeScreenChange();
}

bool DisplayPlatform::errorSeen() const
{
    return xErrorSeen();
}
