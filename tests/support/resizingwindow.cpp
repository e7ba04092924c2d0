// Stands in for a screensaver daemon that resizes its window:
//   resizingwindow WIDTH HEIGHT [NEWWIDTH NEWHEIGHT]
// makes a grey window of WIDTH x HEIGHT at the screen's top-left corner,
// prints its id (as "0x..." on a line) and keeps it until killed. On SIGUSR1
// it resizes the window to NEWWIDTH x NEWHEIGHT and prints "resized".
#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

volatile sig_atomic_t resizeAsked = 0;

void askResize(int)
{
    resizeAsked = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const unsigned long grey = 0x404040;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(std::atoi(argv[1])),
                                        unsigned(std::atoi(argv[2])), 0, grey, grey);
    XMapWindow(display, window);
    XSync(display, False);
    signal(SIGUSR1, askResize);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    for (;;) {
        if (resizeAsked && argc == 5) {
            resizeAsked = 0;
            XResizeWindow(display, window, unsigned(std::atoi(argv[3])), unsigned(std::atoi(argv[4])));
            XSync(display, False);
            std::printf("resized\n");
            std::fflush(stdout);
        }
        usleep(10000);
    }
}
