#include "display/x11fullscreen.h"

#include "display/xrequests.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace {

// A property's values of 32 bits; empty where the window has none of that type.
std::vector<unsigned long> valuesOf(Display* display, Window window, const char* name, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual, &format,
                           &count, &after, &data)
            == Success
        && actual == type && format == 32)
        values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

Window parentOf(Display* display, Window window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent;
}

// A request about `window` to the window manager, as EWMH has clients send them.
void askWindowManager(Display* display, Window window, const char* request, long first, long second, long fourth)
{
    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = window;
    ask.xclient.message_type = XInternAtom(display, request, False);
    ask.xclient.format = 32;
    ask.xclient.data.l[0] = first;
    ask.xclient.data.l[1] = second;
    ask.xclient.data.l[3] = fourth;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
}

// The window manager lists windows by their name and class.
void nameAs(Display* display, Window window, Window named)
{
    XClassHint hint{};
    if (XGetClassHint(display, named, &hint)) {
        XSetClassHint(display, window, &hint);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    char* title = nullptr;
    if (XFetchName(display, named, &title) && title) {
        XStoreName(display, window, title);
        XFree(title);
    }
}

} // namespace

WindowManager windowManagerOf(Display* display)
{
    // One that went leaves the root's property behind, naming a window that
    // went with it; a running one's window names itself.
    const Window root = DefaultRootWindow(display);
    WindowManager manager;
    withoutXErrors(display, [&] {
        const std::vector<unsigned long> check = valuesOf(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        manager.runs = !check.empty()
                       && valuesOf(display, Window(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
        return true;
    });
    if (!manager.runs)
        return manager;
    const std::vector<unsigned long> supported = valuesOf(display, root, "_NET_SUPPORTED", XA_ATOM);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    manager.makesFullScreen = std::find(supported.begin(), supported.end(), fullScreen) != supported.end();
    return manager;
}

void askForFullScreen(Display* display, Window fullScreen)
{
    // Add, from an application.
    askWindowManager(display, fullScreen, "_NET_WM_STATE", 1,
                     long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)), 1);
}

void activateHeldFullScreen(Display* display, Window fullScreen)
{
    askWindowManager(display, fullScreen, "_NET_ACTIVE_WINDOW", 1, CurrentTime, 0);
}

Window handFullScreenToWindowManager(XConnection& connection, const WindowManager& manager, Window fullScreen,
                                     Window window, Window named)
{
    Display* display = connection.display();
    XWindowAttributes attributes{};
    const bool librarys = manager.makesFullScreen && fullScreen != None && withoutXErrors(display, [&] {
        return parentOf(display, window) == fullScreen && XGetWindowAttributes(display, fullScreen, &attributes);
    });
    if (!librarys || connection.monitors().size() > 1)
        return None;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    const bool handed = withoutXErrors(display, [&] {
        if (attributes.override_redirect || attributes.map_state == IsUnmapped) {
            // The window manager hears of a window only as it is mapped. Its
            // moves are heard from the start (see FocusedScreen).
            XSelectInput(display, fullScreen, attributes.your_event_mask | StructureNotifyMask);
            XUnmapWindow(display, fullScreen);
            XSetWindowAttributes managed{};
            managed.override_redirect = False;
            XChangeWindowAttributes(display, fullScreen, CWOverrideRedirect, &managed);
            if (named != None)
                nameAs(display, fullScreen, named);
            XChangeProperty(display, fullScreen, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&full), 1);
            XMapRaised(display, fullScreen);
        }
        // Asked as a shown window asks too: weston's manager, which saw the
        // window before it was its to manage, has been seen to map it by a
        // stale reading of its state, as a plain window under the panel.
        askForFullScreen(display, fullScreen);
        return true;
    });
    return handed ? fullScreen : None;
}

bool coverTheScreen(XConnection& connection, const WindowManager& manager, Window fullScreen, Window window,
                    WindowSize mode)
{
    Display* display = connection.display();
    const WindowSize screen = connection.screenSize();
    if (mode.width != screen.width || mode.height != screen.height)
        return false;
    bool moved = false;
    withoutXErrors(display, [&] {
        const Window top = fullScreen != None && parentOf(display, window) == fullScreen ? fullScreen : window;
        XWindowAttributes outer{}, inner{};
        if (!XGetWindowAttributes(display, top, &outer) || !XGetWindowAttributes(display, window, &inner))
            return false;
        // A window the window manager holds is its to place.
        if (parentOf(display, top) != outer.root || (manager.runs && !outer.override_redirect))
            return false;
        if (outer.x != 0 || outer.y != 0 || outer.width != screen.width || outer.height != screen.height) {
            XMoveResizeWindow(display, top, 0, 0, unsigned(screen.width), unsigned(screen.height));
            moved = true;
        }
        if (top != window && (inner.x != 0 || inner.y != 0)) {
            XMoveWindow(display, window, 0, 0);
            moved = true;
        }
        return true;
    });
    return moved;
}
