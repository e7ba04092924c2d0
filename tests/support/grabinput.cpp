// Stands in for another client that holds the input: grabs the keyboard and
// the pointer on the root window, prints "grabbed" once it holds both, and
// keeps them until killed.
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window root = DefaultRootWindow(display);
    if (XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess
        || XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
        return 2;
    XSync(display, False);
    std::printf("grabbed\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
