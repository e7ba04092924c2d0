/*
 * Owns one Xlib display and shares out its event stream: readEvents() drains the queue into the
 * WindowNews records registered by follow() and into one flag for the screen, where the news stays
 * until a reader clears it. Notices of the screen are told apart only once followScreen() has
 * stored RandR's first event number, and handling them is also what keeps screenSize() current.
 * The two answers about shared memory are worked out once and kept, while isXwayland(), monitors()
 * and placeOnRoot() ask the server again at each call.
 */
#include "display/x11connection.h"

#include "display/sharedmemory.h"
#include "display/xrequests.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <utility>

std::unique_ptr<XConnection> XConnection::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(_XDisplay* display) : xDisplay(display) {}

// Whatever frees its server objects through display(), as WindowPut's Connection does with its GC,
// has to be destroyed before this.
XConnection::~XConnection()
{
    XCloseDisplay(xDisplay);
}

void XConnection::follow(WindowNews& news)
{
    // The address is kept, not a copy: the record must neither move nor die before forget() is
    // called with that same object.
    followed.push_back(&news);
}

void XConnection::forget(const WindowNews& news)
{
    // Matched by address, not by window id, so another record following the same window goes on
    // being told.
    followed.erase(std::remove(followed.begin(), followed.end(), &news), followed.end());
}

// XPending also flushes the requests still buffered, and XNextEvent cannot block here, since it is
// called only when an event is waiting. The flags are or-ed in, so several notices between two
// looks of a reader merge into one.
void XConnection::readEvents()
{
    // Notices of no followed window are read and dropped, so none pile up.
    while (XPending(xDisplay)) {
        XEvent event;
        XNextEvent(xDisplay, &event);
        // The root's new geometry is told as RandR's notice and as the
        // root's own configure notice; a monitor set or deleted, by the
        // latter alone.
        const bool screenNotice = randrEvents >= 0
                                  && (event.type == randrEvents + RRScreenChangeNotify
                                      || event.type == randrEvents + RRNotify
                                      || (event.type == ConfigureNotify
                                          && event.xconfigure.window == DefaultRootWindow(xDisplay)));
        if (screenNotice) {
            // Xlib keeps its own copy of the screen's size, and DisplayWidth and DisplayHeight
            // read that copy. Without this call screenSize() would go on returning the old size
            // after a resize.
            XRRUpdateConfiguration(&event);
            screenChanged = true;
            continue;
        }
        for (WindowNews* news : followed) {
            switch (event.type) {
            case DestroyNotify:
                news->destroyed |= event.xdestroywindow.window == news->window;
                break;
            case Expose:
                news->exposed |= event.xexpose.window == news->window;
                break;
            case FocusIn:
                news->focusGained |= event.xfocus.window == news->window;
                break;
            case KeyPress:
            case KeyRelease:
                if (event.xkey.window == news->window)
                    news->keys.push_back(event.type == KeyPress);
                break;
            case MapNotify:
                news->exposed |= event.xmap.window == news->window;
                break;
            case ConfigureNotify:
                // The last size wins: after 800 x 600 and then 1024 x 768 in one reading, the
                // reader finds only 1024 x 768.
                if (event.xconfigure.window == news->window)
                    news->size = WindowSize{event.xconfigure.width, event.xconfigure.height};
                break;
            default:
                break;
            }
        }
    }
}

// Writes a marker pixel into a new segment, has the server turn that memory into a pixmap, and
// fetches the pixel back over the connection. Only a server that mapped the very same memory
// returns the marker; attaching without an error is not proof enough.
bool XConnection::seesSystemVSegments()
{
    if (systemV)
        return *systemV;
    // Set before the tests, so each early return below leaves a remembered "no" and the probe is
    // not run again.
    systemV = false;
    Display* display = xDisplay;
    if (!XShmQueryExtension(display))
        return false;
    SharedMemory memory = privateSegment(4096);
    if (!memory.address)
        return false;
    XShmSegmentInfo segment{};
    segment.shmid = memory.segment;
    segment.shmaddr = static_cast<char*>(memory.address);
    // Attached for writing, as a pixmap of it needs, but only ever read:
    // where the id names another process's segment, nothing of that one is
    // written.
    segment.readOnly = False;
    const bool attached = withoutXErrors(display, [&] { return XShmAttach(display, &segment) != 0; });
    if (attached) {
        const int depth = DefaultDepth(display, DefaultScreen(display));
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        XImage* image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, segment.shmaddr, &segment, 1, 1);
        // Cut to the bits a pixel of this depth can hold, or the comparison could never match: at
        // depth 24 the marker is 0x3cc3a5, at depth 16 it is 0xc3a5. Depth 32 is kept apart
        // because shifting a 32-bit long by 32 is undefined.
        const unsigned long marker = 0x5a3cc3a5UL & (depth >= 32 ? ~0UL : (1UL << depth) - 1);
        if (image) {
            XPutPixel(image, 0, 0, marker);
            // The pixel lives in the segment, which has to outlast this image, so the image gives
            // up its pointer before it is destroyed.
            image->data = nullptr;
            XDestroyImage(image);
        }
        // A pixmap of the server's mapping of the segment, read back over
        // the connection; where the server has no such pixmaps, the mapping
        // is put on one of its own.
        int major = 0, minor = 0;
        Bool sharedPixmaps = False;
        XShmQueryVersion(display, &major, &minor, &sharedPixmaps);
        Pixmap pixmap = None;
        GC gc = nullptr;
        const bool made = image && withoutXErrors(display, [&] {
            if (sharedPixmaps && XShmPixmapFormat(display) == ZPixmap) {
                pixmap = XShmCreatePixmap(display, DefaultRootWindow(display), segment.shmaddr, &segment, 1, 1,
                                          unsigned(depth));
                return pixmap != None;
            }
            XImage* put = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, segment.shmaddr, &segment, 1, 1);
            pixmap = XCreatePixmap(display, DefaultRootWindow(display), 1, 1, unsigned(depth));
            gc = XCreateGC(display, pixmap, 0, nullptr);
            const bool sent = put && XShmPutImage(display, pixmap, gc, put, 0, 0, 0, 0, 1, 1, False) != 0;
            if (put) {
                put->data = nullptr;
                XDestroyImage(put);
            }
            return sent;
        });
        if (made) {
            // XGetImage sends the pixels through the connection rather than through shared memory,
            // so what comes back is what the server itself saw.
            XImage* back = XGetImage(display, pixmap, 0, 0, 1, 1, AllPlanes, ZPixmap);
            systemV = back && XGetPixel(back, 0, 0) == marker;
            if (back)
                XDestroyImage(back);
        }
        // Run with errors trapped, as the ids may name a pixmap or GC the server refused to make.
        // The detach comes before release(), while the segment's description is still good.
        withoutXErrors(display, [&] {
            if (gc)
                XFreeGC(display, gc);
            if (pixmap != None)
                XFreePixmap(display, pixmap);
            XShmDetach(display, &segment);
            return true;
        });
    }
    release(memory);
    return *systemV;
}

// Version 1.1 gives false, 1.2 and 2.0 give true. The answer is kept, as the server's version
// cannot change during a connection.
bool XConnection::takesMemoryByDescriptor()
{
    if (byDescriptor)
        return *byDescriptor;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    byDescriptor = XShmQueryExtension(xDisplay) && XShmQueryVersion(xDisplay, &major, &minor, &pixmaps)
                   && (major > 1 || (major == 1 && minor >= 2));
    return *byDescriptor;
}

bool XConnection::isXwayland()
{
    int opcode = 0, events = 0, errors = 0;
    if (XQueryExtension(xDisplay, "XWAYLAND", &opcode, &events, &errors))
        return true;
    if (!XRRQueryExtension(xDisplay, &events, &errors))
        return false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(xDisplay, DefaultRootWindow(xDisplay));
    if (!resources)
        return false;
    bool named = false;
    for (int i = 0; i < resources->noutput && !named; ++i)
        if (XRROutputInfo* output = XRRGetOutputInfo(xDisplay, resources, resources->outputs[i])) {
            // Only the first eight characters are compared, so any number may follow, and the loop
            // ends at the first match.
            named = std::strncmp(output->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(output);
        }
    XRRFreeScreenResources(resources);
    return named;
}

// RandR 1.4 or older, or a RandR that lists no monitor, falls through to Xinerama.
std::vector<Box> XConnection::monitors()
{
    std::vector<Box> found;
    int events = 0, errors = 0, major = 0, minor = 0;
    if (XRRQueryExtension(xDisplay, &events, &errors) && XRRQueryVersion(xDisplay, &major, &minor)
        && (major > 1 || minor >= 5)) {
        int count = 0;
        // True asks for the active monitors only.
        XRRMonitorInfo* monitors = XRRGetMonitors(xDisplay, DefaultRootWindow(xDisplay), True, &count);
        for (int i = 0; i < count; ++i)
            found.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
        if (monitors)
            XRRFreeMonitors(monitors);
        if (!found.empty())
            return found;
    }
    if (XineramaQueryExtension(xDisplay, &events, &errors) && XineramaIsActive(xDisplay)) {
        int count = 0;
        XineramaScreenInfo* heads = XineramaQueryScreens(xDisplay, &count);
        for (int i = 0; i < count; ++i)
            found.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
        if (heads)
            XFree(heads);
    }
    return found;
}

// The window's own x and y are relative to its parent, so its origin is translated to the root
// instead, which holds however deeply it is nested. Only width and height come from the
// attributes.
std::optional<Box> XConnection::placeOnRoot(unsigned long window)
{
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    const bool known = withoutXErrors(xDisplay, [&] {
        Window child;
        return XGetWindowAttributes(xDisplay, window, &attributes) != 0
               && XTranslateCoordinates(xDisplay, window, DefaultRootWindow(xDisplay), 0, 0, &x, &y, &child) != 0;
    });
    if (!known)
        return std::nullopt;
    return Box{x, y, attributes.width, attributes.height};
}

// A second call does nothing, as randrEvents is then already set.
void XConnection::followScreen()
{
    int events = 0, errors = 0;
    if (randrEvents >= 0 || !XRRQueryExtension(xDisplay, &events, &errors))
        return;
    randrEvents = events;
    // This replaces the mask this connection had on the root, so a later selection there must
    // include StructureNotifyMask again, or the root's configure notices stop.
    XSelectInput(xDisplay, DefaultRootWindow(xDisplay), StructureNotifyMask);
    XRRSelectInput(xDisplay, DefaultRootWindow(xDisplay),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask
                       | RRResourceChangeNotifyMask);
}

WindowSize XConnection::screenSize() const
{
    return {DisplayWidth(xDisplay, DefaultScreen(xDisplay)), DisplayHeight(xDisplay, DefaultScreen(xDisplay))};
}

// Reading clears the flag, so only one caller learns of each change, including one set by
// noteScreenChange().
bool XConnection::takeScreenChange()
{
    return std::exchange(screenChanged, false);
}
