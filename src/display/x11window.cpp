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

WatchedWindow::WatchedWindow(XConnection& on, unsigned long id) : connection(on)
{
    news.window = id;
    Display* display = connection.display();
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
    // Xwayland shows its windows as the compositor's surfaces, each on its
    // own; its root window is no surface at all. (Its rarer rootful mode,
    // which X cannot tell apart, is taken alike.)
    windowFacts.unshownRoot = attributes.root == id && connection.isXwayland();
    colormap = attributes.colormap;
    visual = XVisualIDFromVisual(attributes.visual);
    // This connection's own interest: the window's end, whoever makes a
    // window of the same id afterwards, its exposures and its sizes.
    withoutXErrors(display, [&] { return XSelectInput(display, id, StructureNotifyMask | ExposureMask) != 0; });
    connection.follow(news);
}

WatchedWindow::~WatchedWindow()
{
    Display* display = connection.display();
    // Whatever the server has to tell of the window comes before this.
    XSync(display, False);
    connection.readEvents();
    if (!destroyed() && windowFacts.found && !windowFacts.inputOnly && colormap != None)
        withoutXErrors(display, [&] { return XSetWindowColormap(display, news.window, colormap) != 0; });
    connection.forget(news);
}

unsigned long WatchedWindow::visualId() const
{
    return visual;
}

std::string WatchedWindow::displayName() const
{
    return DisplayString(connection.display());
}

bool WatchedWindow::destroyed() const
{
    return news.destroyed;
}

bool WatchedWindow::takeExposure()
{
    return std::exchange(news.exposed, false) && !news.destroyed;
}

bool WatchedWindow::tellsResizes() const
{
    return windowFacts.found;
}

std::optional<WindowSize> WatchedWindow::takeNewSize()
{
    return std::exchange(news.size, std::nullopt);
}
