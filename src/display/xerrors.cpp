#include "display/xerrors.h"

#include "shell/log.h"

#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The handler's state. Xlib keeps one error handler for the whole process,
// so what it needs to know lives beside it.
unsigned long watchedWindow = 0;
bool errorSeen = false;

int onXError(Display* display, XErrorEvent* error)
{
    if (judgeXError(error->error_code, error->resourceid, watchedWindow) == XErrorVerdict::windowGone)
        _exit(0); // nothing left to draw on, and nothing of the display to restore
    if (errorSeen)
        return 0; // one line is enough: what follows is most likely the same fault again
    errorSeen = true;
    // Both texts come from Xlib's own tables; neither asks the server.
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    char number[16], numbered[64], request[64];
    std::snprintf(number, sizeof number, "%d", error->request_code);
    std::snprintf(numbered, sizeof numbered, "request %d.%d", error->request_code, error->minor_code);
    std::snprintf(request, sizeof request, "%s", numbered);
    if (error->request_code < 128) // a core request has a name
        XGetErrorDatabaseText(display, "XRequest", number, numbered, request, sizeof request);
    logLine(stderr, "[ERROR] X error: %s in %s on 0x%lx\n", text, request, error->resourceid);
    return 0;
}

} // namespace

XErrorVerdict judgeXError(int errorCode, unsigned long resource, unsigned long window)
{
    const bool aboutTheWindow = window != 0 && resource == window;
    if (aboutTheWindow && (errorCode == BadWindow || errorCode == BadDrawable))
        return XErrorVerdict::windowGone;
    return XErrorVerdict::fatal;
}

void watchXErrors(const char* sdlWindowId)
{
    // Read as the video library reads it: a number in C notation.
    watchedWindow = sdlWindowId ? std::strtoul(sdlWindowId, nullptr, 0) : 0;
    XSetErrorHandler(onXError);
}

bool xErrorSeen()
{
    return errorSeen;
}
