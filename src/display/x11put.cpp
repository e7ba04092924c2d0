#include "display/x11put.h"

#include "display/x11sharedimage.h"
#include "display/xrequests.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

struct WindowPut::Connection {
    explicit Connection(XConnection& x) : x(x) {}
    ~Connection()
    {
        x.forget(news);
        if (gc)
            XFreeGC(x.display(), gc);
    }

    XConnection& x;
    WindowNews news; // of the library's window
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // One for each box (each shared image stays where it was made, as its
    // XImage holds the address of its segment's description).
    std::vector<Image> images;
};

struct WindowPut::Image {
    Box box; // of the window
    std::unique_ptr<SharedImage> shared;
};

std::unique_ptr<WindowPut> WindowPut::onLibrarysWindow(XConnection& x)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display
        || !info.info.x11.window)
        return nullptr;
    Display* display = x.display();
    if (!x.takesMemoryByDescriptor() && !x.seesSystemVSegments())
        return nullptr;
    auto connection = std::make_unique<Connection>(x);
    const Window window = info.info.x11.window;
    connection->news.window = window;
    XWindowAttributes attributes{};
    if (!withoutXErrors(display, [&] { return XGetWindowAttributes(display, window, &attributes) != 0; }))
        return nullptr;
    const int bits = bitsPerPixelAt(display, attributes.depth);
    // SDL2 may give a full screen of its own a DirectColor visual (for its
    // gamma ramps), with a colormap of straight ramps: its pixels are then
    // written as a TrueColor visual's are, and so are the program's.
    const int visualClass = attributes.visual->c_class;
    if (attributes.c_class != InputOutput || (visualClass != TrueColor && visualClass != DirectColor)
        || (bits != 16 && bits != 24 && bits != 32))
        return nullptr;
    connection->visual = attributes.visual;
    connection->depth = attributes.depth;
    // The window's pixels are ours to put, its events ours to read too:
    // each client that asks gets them. The screensaver's window, where it
    // is the library's too, keeps the events the watch asked for.
    const bool ready = withoutXErrors(display, [&] {
        connection->gc = XCreateGC(display, window, 0, nullptr);
        XWindowAttributes now{};
        XGetWindowAttributes(display, window, &now);
        XSelectInput(display, window, now.your_event_mask | ExposureMask | StructureNotifyMask);
        return connection->gc != nullptr;
    });
    if (!ready) {
        // Freed as the errors are trapped: the server may never have made it.
        withoutXErrors(display, [&] {
            if (connection->gc)
                XFreeGC(display, connection->gc);
            connection->gc = nullptr;
            return true;
        });
        return nullptr;
    }
    x.follow(connection->news);

    std::unique_ptr<WindowPut> put(new WindowPut(std::move(connection)));
    SDL_PixelFormat& format = put->pixelFormat;
    format.BitsPerPixel = Uint8(bits);
    format.BytesPerPixel = Uint8(bits / 8);
    format.Rmask = Uint32(attributes.visual->red_mask);
    format.Gmask = Uint32(attributes.visual->green_mask);
    format.Bmask = Uint32(attributes.visual->blue_mask);
    // A 32-bit window (a compositor's ARGB visual) takes the other 8 bits as
    // alpha: opaque, or the compositor shows nothing of it.
    if (attributes.depth == 32)
        format.Amask = ~(format.Rmask | format.Gmask | format.Bmask);
    XSetForeground(display, put->connection->gc, format.Amask); // black
    put->window = {attributes.width, attributes.height};
    return put;
}

WindowPut::WindowPut(std::unique_ptr<Connection> made) : connection(std::move(made)) {}

WindowPut::~WindowPut()
{
    dropImages();
}

bool WindowPut::showIn(const std::vector<Box>& boxes)
{
    dropImages();
    Connection& c = *connection;
    for (const Box& box : boxes) {
        std::unique_ptr<SharedImage> shared = SharedImage::make(c.x, c.visual, c.depth, pixelFormat.BitsPerPixel,
                                                                box.width, box.height, pixelFormat.Amask);
        if (!shared) {
            dropImages();
            return false;
        }
        c.images.push_back({box, std::move(shared)});
    }
    framesToPutWhole = std::max(framesToPutWhole, 1);
    return true;
}

void WindowPut::dropImages()
{
    Connection& c = *connection;
    Display* display = c.x.display();
    bool detached = false;
    for (Image& made : c.images)
        detached = made.shared->detach(display) || detached;
    // The server lets go of the memory before it is unmapped.
    if (detached)
        XSync(display, False);
    c.images.clear();
}

unsigned long WindowPut::windowId() const
{
    return connection->news.window;
}

size_t WindowPut::images() const
{
    return connection->images.size();
}

ScreenPixels WindowPut::pixels(size_t index) const
{
    const XImage* image = connection->images.at(index).shared->image();
    return {reinterpret_cast<Uint8*>(image->data), image->bytes_per_line, image->bits_per_pixel / 8};
}

bool WindowPut::windowLost()
{
    Connection& c = *connection;
    WindowNews& news = c.news;
    if (std::exchange(news.exposed, false)) {
        // The library may have its own copy of the window put once more,
        // on this exposure, after the next frame is put: one frame more.
        framesToPutWhole = 2;
    }
    if (const std::optional<WindowSize> size = std::exchange(news.size, std::nullopt);
        size && (size->width != window.width || size->height != window.height)) {
        window = *size;
        framesToPutWhole = std::max(framesToPutWhole, 1);
    }
    if (framesToPutWhole == 0)
        return false;
    --framesToPutWhole;
    return true;
}

void WindowPut::put(const std::vector<std::vector<Box>>& bands)
{
    Connection& c = *connection;
    Display* display = c.x.display();
    for (size_t i = 0; i < c.images.size() && i < bands.size(); ++i) {
        const Image& made = c.images[i];
        for (const Box& band : bands[i])
            XShmPutImage(display, c.news.window, c.gc, made.shared->image(), band.x, band.y, made.box.x + band.x,
                         made.box.y + band.y, unsigned(band.width), unsigned(band.height), False);
    }
    XSync(display, False);
}

void WindowPut::putAll()
{
    Connection& c = *connection;
    Display* display = c.x.display();
    // The window's own background may be any colour: black around the boxes.
    Region around = XCreateRegion();
    XRectangle whole{0, 0, Uint16(window.width), Uint16(window.height)};
    XUnionRectWithRegion(&whole, around, around);
    wholeBands.clear();
    for (const Image& made : c.images) {
        Region box = XCreateRegion();
        XRectangle area{Sint16(made.box.x), Sint16(made.box.y), Uint16(made.box.width), Uint16(made.box.height)};
        XUnionRectWithRegion(&area, box, box);
        XSubtractRegion(around, box, around);
        XDestroyRegion(box);
        wholeBands.push_back({Box{0, 0, made.box.width, made.box.height}});
    }
    XSetRegion(display, c.gc, around);
    XFillRectangle(display, c.news.window, c.gc, 0, 0, unsigned(window.width), unsigned(window.height));
    XSetClipMask(display, c.gc, None);
    XDestroyRegion(around);
    put(wholeBands);
}
