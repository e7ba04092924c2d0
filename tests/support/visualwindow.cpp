// Makes one drawable of the kind a test asks for, prints its id (as
// "0x..." on a line) and keeps it until killed:
//   visualwindow [--screen N] [--depth D --class C] [--background PIXEL] [--input-only | --pixmap] WIDTH HEIGHT
// --depth and --class (an X visual class number: 0 StaticGray to 5
// DirectColor) pick a visual of the screen, and the window gets a colormap
// of its own for it; without them the window takes its parent's. The
// background is black unless PIXEL (a number) says otherwise. Also the
// window of a new client that takes the id of a window just destroyed:
// the server hands a client that connects after another left the same ids.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int screenNumber = -1, depth = 0, visualClass = -1;
    unsigned long background = 0;
    bool inputOnly = false, pixmap = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (!std::strcmp(argv[i], "--screen") && i + 1 < argc)
            screenNumber = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--depth") && i + 1 < argc)
            depth = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--class") && i + 1 < argc)
            visualClass = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--background") && i + 1 < argc)
            background = std::strtoul(argv[++i], nullptr, 0);
        else if (!std::strcmp(argv[i], "--input-only"))
            inputOnly = true;
        else if (!std::strcmp(argv[i], "--pixmap"))
            pixmap = true;
        else
            return 2;
    }
    if (argc - i != 2)
        return 2;
    const unsigned width = unsigned(std::atoi(argv[i])), height = unsigned(std::atoi(argv[i + 1]));
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = screenNumber >= 0 ? screenNumber : DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    unsigned long id;
    if (pixmap) {
        id = XCreatePixmap(display, root, width, height, unsigned(DefaultDepth(display, screen)));
    } else if (inputOnly) {
        XSetWindowAttributes attributes{};
        id = XCreateWindow(display, root, 0, 0, width, height, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
    } else if (visualClass >= 0) {
        XVisualInfo info;
        if (!XMatchVisualInfo(display, screen, depth, visualClass, &info)) {
            std::fprintf(stderr, "no visual of depth %d and class %d\n", depth, visualClass);
            return 1;
        }
        XSetWindowAttributes attributes{};
        attributes.colormap = XCreateColormap(display, root, info.visual, AllocNone);
        attributes.border_pixel = 0;
        attributes.background_pixel = background;
        id = XCreateWindow(display, root, 0, 0, width, height, 0, depth, InputOutput, info.visual,
                           CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    } else {
        id = XCreateSimpleWindow(display, root, 0, 0, width, height, 0, 0, background);
    }
    if (!pixmap)
        XMapWindow(display, id);
    XSync(display, False);
    std::printf("0x%lx\n", id);
    std::fflush(stdout);
    for (;;)
        pause();
}
