#pragma once

// An image in memory shared with the X server alone (MIT-SHM), for the
// program's own put (x11put.h): a memory file passed to the server where it
// takes one (MIT-SHM 1.2), else a private System V segment, neither of
// which another user's process can reach (sharedmemory.h). Part of the X
// module.

#include "display/sharedmemory.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

class XConnection;

class SharedImage {
public:
    // An image of `width` x `height` pixels of the visual's, black (and
    // opaque: `opaque` is the alpha bits where the pixels have them),
    // attached to the server. Null where the server or the system refuses
    // the memory, or where its pixels are not `bitsPerPixel` bits in the
    // program's byte order.
    static std::unique_ptr<SharedImage> make(XConnection& x, Visual* visual, int depth, int bitsPerPixel, int width,
                                             int height, unsigned long opaque);
    // Frees the image and its memory: detach() first where it is attached,
    // and wait for the server to have let go of it.
    ~SharedImage();
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    XImage* image() const { return xImage; }
    // Asks the server to let go of the memory; true when it had it. Nothing
    // waits: the caller syncs once for all its images before freeing them.
    bool detach(Display* display);

private:
    SharedImage() = default;

    SharedMemory memory;
    XShmSegmentInfo segment{};
    XImage* xImage = nullptr;
    bool attached = false;
};
