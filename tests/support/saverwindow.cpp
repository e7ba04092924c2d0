// Stands in for the screensaver daemon's window: makes a grey window over
// the whole screen, prints its id (as "0x..." on a line) and keeps it until
// killed.
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    const unsigned long grey = 0x404040;
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                                        DisplayHeight(display, screen), 0, grey, grey);
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    for (;;)
        pause();
}
