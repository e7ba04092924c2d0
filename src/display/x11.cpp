#include "display/x11.h"

#include "display/x11fullscreen.h"
#include "display/xrequests.h"
#include "base/log.h"
#include "base/printable.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <utility>

// --- X errors --------------------------------------------------------------

namespace {

// The handler's state. Xlib keeps one error handler for the whole process,
// so what it needs to know lives beside it.
unsigned long watchedWindow = 0;
bool errorSeen = false;

int onXError(Display* display, XErrorEvent* error)
{
    if (judgeXError(error->error_code, error->resourceid, watchedWindow) == XErrorVerdict::windowGone)
        _exit(0); // nothing left to draw on, and nothing of the display to restore
    if (errorSeen)
        return 0; // one line is enough: what follows is most likely the same fault again
    errorSeen = true;
    // Both texts come from Xlib's own tables; neither asks the server.
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    char number[16], numbered[64], request[64];
    std::snprintf(number, sizeof number, "%d", error->request_code);
    std::snprintf(numbered, sizeof numbered, "request %d.%d", error->request_code, error->minor_code);
    std::snprintf(request, sizeof request, "%s", numbered);
    if (error->request_code < 128) // a core request has a name
        XGetErrorDatabaseText(display, "XRequest", number, numbered, request, sizeof request);
    logLine(stderr, "[ERROR] X error: %s in %s on 0x%lx\n", text, request, error->resourceid);
    return 0;
}

// Xlib's own handler writes a paragraph of its own and exits; the program
// says it in one line, with the status of a failure, on both libraries.
int onXConnectionLost(Display* display)
{
    logLine(stderr, "[ERROR] Lost the connection to the X server %s\n", printable(DisplayString(display)).c_str());
    _exit(1);
}

} // namespace

XErrorVerdict judgeXError(int errorCode, unsigned long resource, unsigned long window)
{
    const bool aboutTheWindow = window != 0 && resource == window;
    if (aboutTheWindow && (errorCode == BadWindow || errorCode == BadDrawable))
        return XErrorVerdict::windowGone;
    return XErrorVerdict::fatal;
}

void watchXErrors(unsigned long window)
{
    watchedWindow = window;
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXConnectionLost);
}

bool xErrorSeen()
{
    return errorSeen;
}

// --- The input grab --------------------------------------------------------

bool InputGrabProbe::inputFree()
{
    Display* display = connection.display();
    const Window root = DefaultRootWindow(display);
    const int pointer = XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (pointer == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return pointer == GrabSuccess && keyboard == GrabSuccess;
}

// --- The full screen's input -----------------------------------------------

namespace {

// The library's full-screen window, as it tells it; None when it cannot.
Window librarysWindow(SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return None;
    return info.info.x11.window;
}

void releaseLibrarysGrabs()
{
    SDL_SysWMinfo info;
    if (librarysWindow(info) == None)
        return;
    // sdl12-compat lets go of its own through the call; the classic library
    // keeps grabbing in full screen whatever it is asked, and its grabs are
    // its connection's, to release on it.
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    XUngrabPointer(info.info.x11.display, CurrentTime);
    XUngrabKeyboard(info.info.x11.display, CurrentTime);
    XFlush(info.info.x11.display);
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
}

// Adds to the events the program's connection hears of `window`, if any.
void hearAlso(Display* display, Window window, long events)
{
    XWindowAttributes now{};
    if (window != None && XGetWindowAttributes(display, window, &now))
        XSelectInput(display, window, now.your_event_mask | events);
}

} // namespace

bool windowManagerRuns(XConnection& connection)
{
    return windowManagerOf(connection.display()).runs;
}

std::unique_ptr<FocusedScreen> FocusedScreen::take(XConnection& connection, bool hearKeys)
{
    SDL_SysWMinfo info;
    const Window window = librarysWindow(info);
    if (window == None)
        return nullptr;
    releaseLibrarysGrabs();
    Display* display = connection.display();
    const WindowManager manager = windowManagerOf(display);
    const Window managed = handFullScreenToWindowManager(connection, manager, info.info.x11.fswindow, window,
                                                         info.info.x11.wmwindow);
    // The scene is fitted anew where the window was elsewhere.
    const SDL_Surface* screen = SDL_GetVideoSurface();
    if (screen && coverTheScreen(connection, manager, info.info.x11.fswindow, window, {screen->w, screen->h}))
        connection.noteScreenChange();
    std::unique_ptr<FocusedScreen> focused(new FocusedScreen(connection, window, managed, manager.runs));
    // The classic library's own managed window, which the window manager
    // gives the focus (see titledNews).
    const Window titled = manager.runs ? info.info.x11.wmwindow : None;
    const long keys = hearKeys ? KeyPressMask | KeyReleaseMask : 0;
    // Its moves since the mode was set are heard too: the program's put
    // asked for them before the scene was fitted.
    const long moves = manager.runs ? StructureNotifyMask : 0;
    // The focus is asked for after the window's focus changes are heard, so
    // the library's grab on gaining it is let go of too. Refused while the
    // window is not yet viewable, or another client holds the keyboard:
    // then the pointer's window, the full screen, has it. A full screen the
    // window manager holds is its to give the focus.
    withoutXErrors(display, [&] {
        hearAlso(display, window, FocusChangeMask | keys | moves);
        hearAlso(display, titled, FocusChangeMask);
        hearAlso(display, managed, keys | moves);
        if (managed != None)
            activateHeldFullScreen(display, managed);
        else
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        return true;
    });
    focused->titledNews.window = titled;
    // News of no window (0) never comes.
    for (WindowNews* news : {&focused->news, &focused->managedNews, &focused->titledNews})
        connection.follow(*news);
    focused->framesToRelease = 2;
    return focused;
}

FocusedScreen::FocusedScreen(XConnection& connection, unsigned long window, unsigned long managed,
                             bool placedByManager)
    : connection(connection), placedByManager(placedByManager)
{
    news.window = window;
    managedNews.window = managed;
}

FocusedScreen::~FocusedScreen()
{
    connection.forget(news);
    connection.forget(managedNews);
    connection.forget(titledNews);
}

std::vector<bool> FocusedScreen::takeKeys()
{
    // A key is heard on one of the two windows, whichever the pointer is in.
    std::vector<bool> keys = std::exchange(news.keys, {});
    for (const bool pressed : std::exchange(managedNews.keys, {}))
        keys.push_back(pressed);
    return keys;
}

void FocusedScreen::keepReleased()
{
    if (std::exchange(managedNews.exposed, false)) // mapped again (see x11fullscreen.h)
        askForFullScreen(connection.display(), managedNews.window);
    const bool configured = std::exchange(news.size, std::nullopt).has_value();
    if ((std::exchange(managedNews.size, std::nullopt) || configured) && placedByManager)
        connection.noteScreenChange();
    const bool librarysFocus = std::exchange(titledNews.focusGained, false);
    if (std::exchange(news.focusGained, false) || librarysFocus)
        framesToRelease = 2;
    if (framesToRelease == 0)
        return;
    --framesToRelease;
    releaseLibrarysGrabs();
}

// --- The screensaver's window ----------------------------------------------

struct EmbeddedWindow::Connection {
    SDL_SysWMinfo info;
};

EmbeddedWindow::EmbeddedWindow(unsigned long id) : window(id), connection(std::make_unique<Connection>())
{
    SDL_SysWMinfo& info = connection->info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        info.info.x11.display = nullptr;
}

EmbeddedWindow::~EmbeddedWindow() = default;

std::optional<WindowSize> EmbeddedWindow::size() const
{
    const SDL_SysWMinfo& info = connection->info;
    Display* display = info.info.x11.display;
    if (!display)
        return std::nullopt;
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    const Status known = XGetGeometry(display, Window(window), &root, &x, &y, &width, &height, &border, &depth);
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
    if (!known || width == 0 || height == 0)
        return std::nullopt;
    return WindowSize{int(width), int(height)};
}
