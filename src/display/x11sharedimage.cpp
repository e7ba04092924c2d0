#include "display/x11sharedimage.h"

#include "display/x11connection.h"
#include "display/xrequests.h"

#include <SDL.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <xcb/shm.h>

#include <cstdlib>
#include <cstring>

namespace {

int nativeByteOrder()
{
    const Uint16 probe = 1;
    Uint8 first;
    std::memcpy(&first, &probe, 1);
    return first ? LSBFirst : MSBFirst;
}

// Hands the server a memory file by its descriptor (MIT-SHM 1.2), under a
// new segment id; false when it refuses (a connection that cannot pass
// descriptors, a server that cannot map them).
bool attachByDescriptor(Display* display, const SharedMemory& memory, XShmSegmentInfo& segment)
{
    xcb_connection_t* connection = XGetXCBConnection(display);
    // The request takes the descriptor it sends, and closes it.
    const int passed = fcntl(memory.descriptor, F_DUPFD_CLOEXEC, 3);
    if (passed < 0)
        return false;
    XSync(display, False); // Xlib's requests first, in order
    const xcb_shm_seg_t id = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, id, passed, 0));
    if (error) {
        std::free(error);
        return false;
    }
    segment.shmseg = id;
    segment.shmid = -1;
    return true;
}

bool attachBySegmentId(Display* display, XShmSegmentInfo& segment)
{
    // Refused by a server that cannot reach this machine's shared memory.
    return withoutXErrors(display, [&] { return XShmAttach(display, &segment) != 0; });
}

} // namespace

std::unique_ptr<SharedImage> SharedImage::make(XConnection& x, Visual* visual, int depth, int bitsPerPixel,
                                               int width, int height, unsigned long opaque)
{
    Display* display = x.display();
    std::unique_ptr<SharedImage> made(new SharedImage);
    XShmSegmentInfo& segment = made->segment;
    segment.shmid = -1;
    made->xImage = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &segment, unsigned(width),
                                   unsigned(height));
    if (!made->xImage || made->xImage->byte_order != nativeByteOrder()
        || made->xImage->bits_per_pixel != bitsPerPixel)
        return nullptr;
    const size_t bytes = size_t(made->xImage->bytes_per_line) * size_t(height);
    // A memory file where the server takes one: no id that another process
    // (or the same id in another IPC namespace) could name.
    if (x.takesMemoryByDescriptor()) {
        made->memory = sharedMemoryFile(bytes);
        segment.shmaddr = static_cast<char*>(made->memory.address);
        made->attached = made->memory.address && attachByDescriptor(display, made->memory, segment);
        if (!made->attached)
            release(made->memory);
    }
    if (!made->attached && x.seesSystemVSegments()) {
        made->memory = privateSegment(bytes);
        segment.shmid = made->memory.segment;
        segment.shmaddr = static_cast<char*>(made->memory.address);
        segment.readOnly = False;
        made->attached = made->memory.address && attachBySegmentId(display, segment);
    }
    if (!made->attached)
        return nullptr;
    made->xImage->data = segment.shmaddr;

    // Black, and opaque where the window has alpha.
    if (opaque == 0) {
        std::memset(made->xImage->data, 0, bytes);
    } else {
        for (int y = 0; y < height; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(made->xImage->data + size_t(y) * size_t(made->xImage->bytes_per_line));
            for (int column = 0; column < width; ++column)
                row[column] = Uint32(opaque);
        }
    }
    return made;
}

bool SharedImage::detach(Display* display)
{
    if (!attached)
        return false;
    XShmDetach(display, &segment);
    attached = false;
    return true;
}

SharedImage::~SharedImage()
{
    if (xImage) {
        xImage->data = nullptr; // the shared memory is not the image's to free
        XDestroyImage(xImage);
    }
    release(memory);
}
