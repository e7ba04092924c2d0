/*
 * Brackets refusable requests between two syncs under a swapped error handler, and looks up pixel
 * sizes by depth.
 */
#include "display/xrequests.h"

namespace {

// What the trap caught: a handler can only tell through state of its own.
bool trappedError = false;

int trapXError(Display*, XErrorEvent*)
{
    trappedError = true;
    return 0;
}

} // namespace

bool withoutXErrors(Display* display, const std::function<bool()>& requests)
{
    // Errors from earlier requests reach the previous handler this way, not the trap.
    XSync(display, False);
    trappedError = false;
    XErrorHandler previous = XSetErrorHandler(trapXError);
    const bool done = requests();
    // Xlib reports errors late, so the trap stays until the server has answered.
    XSync(display, False);
    XSetErrorHandler(previous);
    return done && !trappedError;
}

int bitsPerPixelAt(Display* display, int depth)
{
    int count = 0, bits = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    return bits;
}
