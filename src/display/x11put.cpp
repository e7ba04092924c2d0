#include "display/x11put.h"

#include "display/xrequests.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace {

int nativeByteOrder()
{
    const Uint16 probe = 1;
    Uint8 first;
    std::memcpy(&first, &probe, 1);
    return first ? LSBFirst : MSBFirst;
}

} // namespace

struct WindowPut::Connection {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;

    ~Connection()
    {
        if (gc)
            XFreeGC(display, gc);
        if (display)
            XCloseDisplay(display);
    }
};

std::unique_ptr<WindowPut> WindowPut::onLibrarysWindow()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display
        || !info.info.x11.window)
        return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(DisplayString(info.info.x11.display));
    Display* display = connection->display;
    if (!display || !XShmQueryExtension(display))
        return nullptr;
    connection->window = info.info.x11.window;
    XWindowAttributes attributes{};
    if (!withoutXErrors(display, [&] { return XGetWindowAttributes(display, connection->window, &attributes) != 0; }))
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
    // each client that asks gets them.
    const bool ready = withoutXErrors(display, [&] {
        connection->gc = XCreateGC(display, connection->window, 0, nullptr);
        XSelectInput(display, connection->window, ExposureMask | StructureNotifyMask);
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
    dropImage();
}

bool WindowPut::showIn(const Box& where)
{
    dropImage();
    const WindowSize size{where.width, where.height};
    Connection& c = *connection;
    XShmSegmentInfo& segment = c.segment;
    segment = XShmSegmentInfo{};
    segment.shmid = -1;
    c.image = XShmCreateImage(c.display, c.visual, unsigned(c.depth), ZPixmap, nullptr, &segment, unsigned(size.width),
                              unsigned(size.height));
    if (!c.image || c.image->byte_order != nativeByteOrder() || c.image->bits_per_pixel != pixelFormat.BitsPerPixel) {
        dropImage();
        return false;
    }
    const size_t bytes = size_t(c.image->bytes_per_line) * size_t(size.height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        dropImage();
        return false;
    }
    void* memory = shmat(segment.shmid, nullptr, 0);
    if (memory != reinterpret_cast<void*>(-1)) {
        segment.shmaddr = c.image->data = static_cast<char*>(memory);
        segment.readOnly = False;
        // Refused by a server that cannot reach this machine's shared memory.
        c.attached = withoutXErrors(c.display, [&] { return XShmAttach(c.display, &segment) != 0; });
    }
    // Marked for removal once the server has it: the memory goes when both
    // the program and the server have let go of it, however the program ends.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!c.attached) {
        dropImage();
        return false;
    }
    box = where;
    framesToPutWhole = std::max(framesToPutWhole, 1);

    // Black, and opaque where the window has alpha.
    const ScreenPixels image = pixels();
    if (pixelFormat.Amask == 0) {
        std::memset(image.pixels, 0, bytes);
    } else {
        for (int y = 0; y < size.height; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(image.pixels + size_t(y) * size_t(image.pitch));
            for (int x = 0; x < size.width; ++x)
                row[x] = pixelFormat.Amask;
        }
    }
    return true;
}

void WindowPut::dropImage()
{
    Connection& c = *connection;
    if (c.attached) {
        XShmDetach(c.display, &c.segment);
        XSync(c.display, False);
        c.attached = false;
    }
    if (c.image) {
        c.image->data = nullptr; // the shared memory is not the image's to free
        XDestroyImage(c.image);
        c.image = nullptr;
    }
    if (c.segment.shmaddr) {
        shmdt(c.segment.shmaddr);
        c.segment.shmaddr = nullptr;
    }
    box = {0, 0, 0, 0};
}

ScreenPixels WindowPut::pixels() const
{
    const XImage* image = connection->image;
    return {reinterpret_cast<Uint8*>(image->data), image->bytes_per_line, image->bits_per_pixel / 8};
}

bool WindowPut::windowLost()
{
    Connection& c = *connection;
    while (XPending(c.display)) {
        XEvent event;
        XNextEvent(c.display, &event);
        switch (event.type) {
        case Expose:
        case MapNotify:
            // The library may have its own copy of the window put once more,
            // on this exposure, after the next frame is put: one frame more.
            framesToPutWhole = 2;
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == c.window
                && (event.xconfigure.width != window.width || event.xconfigure.height != window.height)) {
                window = {event.xconfigure.width, event.xconfigure.height};
                framesToPutWhole = std::max(framesToPutWhole, 1);
            }
            break;
        default:
            break;
        }
    }
    if (framesToPutWhole == 0)
        return false;
    --framesToPutWhole;
    return true;
}

void WindowPut::put(const std::vector<Box>& bands)
{
    Connection& c = *connection;
    if (!c.attached)
        return;
    for (const Box& band : bands)
        XShmPutImage(c.display, c.window, c.gc, c.image, band.x, band.y, box.x + band.x, box.y + band.y,
                     unsigned(band.width), unsigned(band.height), False);
    XSync(c.display, False);
}

void WindowPut::putAll()
{
    Connection& c = *connection;
    if (c.attached) {
        // The window's own background may be any colour: black around the box.
        const int right = box.x + box.width, bottom = box.y + box.height;
        XRectangle around[] = {
            {0, 0, Uint16(window.width), Uint16(box.y)},
            {0, Sint16(bottom), Uint16(window.width), Uint16(std::max(window.height - bottom, 0))},
            {0, Sint16(box.y), Uint16(box.x), Uint16(box.height)},
            {Sint16(right), Sint16(box.y), Uint16(std::max(window.width - right, 0)), Uint16(box.height)},
        };
        XFillRectangles(c.display, c.window, c.gc, around, 4);
    }
    put({Box{0, 0, box.width, box.height}});
}
