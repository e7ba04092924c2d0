#include "display/sdlcompat.h"

#include "base/settings.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct EnvironmentDefault {
    const char* name;
    const char* value;
};

// The layer shows the 16-bit screen through an SDL2 renderer, OpenGL by
// default. Where OpenGL is Mesa's software rasteriser (Xvfb, machines without
// a GPU driver) that costs about a third of a core and some 90 MB for what is
// mostly a plain copy; SDL2's own software renderer does it for a fraction of
// both. That renderer draws into the window's framebuffer, which SDL2 would
// in turn back with OpenGL unless framebuffer acceleration is off as well.
//
// SDL2 also keeps the screen awake as it does for games: it asks the
// desktop's screensaver to hold off (org.freedesktop.ScreenSaver.Inhibit and
// SimulateUserActivity on the session bus), which makes a screensaver daemon
// unblank the moment this program starts as its hack. Allowing the
// screensaver turns all of that off.
//
// Where no window manager runs, the full screen is asked for as a frameless
// window of the screen's size (see Presenter::librarysFlags), which
// sdl12-compat would otherwise make a full screen of SDL2's again.
const EnvironmentDefault compatLayerDefaults[] = {
    {"SDL_RENDER_DRIVER", "software"},
    {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
    {"SDL_VIDEO_ALLOW_SCREENSAVER", "1"},
    {"SDL12COMPAT_FIX_BORDERLESS_FS_WIN", "0"},
};

// Without a session bus, SDL2's D-Bus client would autolaunch one
// (dbus-launch, and a dbus-daemon that outlives the program). The program
// needs no bus of its own, so where none is set there is none.
constexpr const char* sessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* noSessionBus = "disabled:";

} // namespace

void setCompatLayerDefaults(const RunSettings& settings)
{
    if (!settings.compatLayer)
        return;
    // What the user set, even to an empty value, stays.
    for (const EnvironmentDefault& setting : compatLayerDefaults)
        setenv(setting.name, setting.value, 0);
    // On SDL2's own Wayland driver a full screen has no decorations to
    // draw, and libdecor, which would draw them, writes a line to standard
    // error at every start where none of its plugins is installed. A window
    // of the program's own keeps it, for its title bar where there is one.
    if (!settings.ownWindow)
        setenv("SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR", "0", 0);
    // An empty address is no bus either: D-Bus would autolaunch for it too.
    const char* bus = std::getenv(sessionBusVariable);
    if (!bus || !*bus)
        setenv(sessionBusVariable, noSessionBus, 1);
}

void quietTextArtDriver(const RunSettings& settings)
{
    const char* caca = std::getenv("CACA_DRIVER");
    if (!settings.driverAsked && !(caca && *caca))
        setenv("CACA_DRIVER", "null", 1);
}

void skipComposeTable()
{
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

void pointLibraryAtWindow(const RunSettings& settings, unsigned long visualId, const std::string& display)
{
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", visualId);
    setenv("SDL_VIDEO_X11_VISUALID", id, 1);
    if (!display.empty() && !settings.compatLayer)
        setenv("DISPLAY", display.c_str(), 1);
}
