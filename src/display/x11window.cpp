#include "display/x11window.h"

#include "display/xrequests.h"

#include <X11/Xlib.h>

#include <utility>

namespace {

// X numbers its visual classes from StaticGray (0) to DirectColor (5), in
// the order of VisualClass.
VisualClass visualClassOf(int c)
{
    static_assert(StaticGray == 0 && GrayScale == 1 && StaticColor == 2 && PseudoColor == 3 && TrueColor == 4
                  && DirectColor == 5);
    return c >= StaticGray && c <= DirectColor ? static_cast<VisualClass>(c) : VisualClass::trueColor;
}

} // namespace

struct WatchedWindow::Connection {
    Display* display = XOpenDisplay(nullptr);
    Colormap colormap = None;
    VisualID visual = 0;
};

WatchedWindow::WatchedWindow(unsigned long id) : window(id), connection(std::make_unique<Connection>())
{
    Display* display = connection->display;
    if (!display)
        return;
    XWindowAttributes attributes{};
    windowFacts.found = withoutXErrors(display, [&] { return XGetWindowAttributes(display, id, &attributes) != 0; });
    if (!windowFacts.found) {
        // A pixmap answers a question about its geometry; a free id does not.
        Window root;
        int x, y;
        unsigned width, height, border, depth;
        windowFacts.pixmap = withoutXErrors(
            display, [&] { return XGetGeometry(display, id, &root, &x, &y, &width, &height, &border, &depth) != 0; });
        return;
    }
    windowFacts.inputOnly = attributes.c_class == InputOnly;
    windowFacts.depth = attributes.depth;
    windowFacts.visualClass = visualClassOf(attributes.visual->c_class);
    windowFacts.bitsPerPixel = bitsPerPixelAt(display, attributes.depth);
    windowFacts.redMask = attributes.visual->red_mask;
    windowFacts.greenMask = attributes.visual->green_mask;
    windowFacts.blueMask = attributes.visual->blue_mask;
    windowFacts.screen = XScreenNumberOfScreen(attributes.screen);
    windowFacts.displaysScreen = DefaultScreen(display);
    windowFacts.size = {attributes.width, attributes.height};
    connection->colormap = attributes.colormap;
    connection->visual = XVisualIDFromVisual(attributes.visual);
    // This connection's own interest: the window's end, whoever makes a
    // window of the same id afterwards, and its exposures.
    withoutXErrors(display, [&] { return XSelectInput(display, id, StructureNotifyMask | ExposureMask) != 0; });
}

WatchedWindow::~WatchedWindow()
{
    Display* display = connection->display;
    if (!display)
        return;
    // Whatever the server has to tell of the window comes before this.
    XSync(display, False);
    if (!destroyed() && windowFacts.found && !windowFacts.inputOnly && connection->colormap != None)
        withoutXErrors(display, [&] { return XSetWindowColormap(display, window, connection->colormap) != 0; });
    XCloseDisplay(display);
}

bool WatchedWindow::connected() const
{
    return connection->display != nullptr;
}

unsigned long WatchedWindow::visualId() const
{
    return connection->visual;
}

std::string WatchedWindow::displayName() const
{
    return DisplayString(connection->display);
}

bool WatchedWindow::destroyed()
{
    readEvents();
    return gone;
}

bool WatchedWindow::takeExposure()
{
    readEvents();
    const bool was = exposed;
    exposed = false;
    return was && !gone;
}

bool WatchedWindow::tellsResizes() const
{
    return connection->display && windowFacts.found;
}

std::optional<WindowSize> WatchedWindow::takeNewSize()
{
    readEvents();
    return std::exchange(newSize, std::nullopt);
}

void WatchedWindow::readEvents()
{
    Display* display = connection->display;
    if (!display || gone)
        return;
    // Configure, map and reparent notices come too: read and dropped, so
    // none pile up.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window)
            gone = true;
        else if (event.type == Expose && event.xexpose.window == window)
            exposed = true;
        else if (event.type == ConfigureNotify && event.xconfigure.window == window)
            newSize = WindowSize{event.xconfigure.width, event.xconfigure.height};
    }
}
