// The floor for the benchmark: the least any X client can do to show frames
// of a given size. It writes a new frame with plain stores into a shared
// memory image and puts it on a window, 30 times a second, waiting for the
// server to finish each one as the program does. What it and the X server
// spend together is what pushing those frames costs at the least.
//
//   floor WIDTH HEIGHT
//       Frames of WIDTH x HEIGHT, centred in a window over the whole screen
//       (or in the window SDL_WINDOWID names, as a screensaver's hack),
//       until SIGTERM or SIGINT.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// Every pixel a new value each frame, so nothing can be skipped.
template <typename Pixel> void paint(XImage* image, unsigned frame)
{
    for (int y = 0; y < image->height; ++y) {
        Pixel* row = reinterpret_cast<Pixel*>(image->data + long(y) * image->bytes_per_line);
        const Pixel value = Pixel(frame * 2654435761u + unsigned(y) * 40503u);
        for (int x = 0; x < image->width; ++x)
            row[x] = Pixel(value + Pixel(x));
    }
}

void sleepUntil(const timespec& at)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0 && !stopRequested) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display) || width <= 0 || height <= 0) {
        std::fprintf(stderr, "floor: no X display with MIT-SHM, or a bad size\n");
        return 1;
    }
    signal(SIGTERM, requestStop);
    signal(SIGINT, requestStop);

    const int screen = DefaultScreen(display);
    Window window;
    if (const char* id = std::getenv("SDL_WINDOWID"); id && *id) {
        window = Window(std::strtoul(id, nullptr, 0));
    } else {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display, screen);
        window = XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(DisplayWidth(display, screen)),
                               unsigned(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, window);
    }
    XWindowAttributes shown;
    XGetWindowAttributes(display, window, &shown);
    const int left = (shown.width - width) / 2, top = (shown.height - height) / 2;

    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, shown.visual, unsigned(shown.depth), ZPixmap, nullptr, &segment,
                                    unsigned(width), unsigned(height));
    segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr); // gone once both sides detach
    const GC gc = XCreateGC(display, window, 0, nullptr);

    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (unsigned frame = 0; !stopRequested; ++frame) {
        if (image->bits_per_pixel == 16)
            paint<std::uint16_t>(image, frame);
        else
            paint<std::uint32_t>(image, frame);
        XShmPutImage(display, window, gc, image, 0, 0, left, top, unsigned(width), unsigned(height), False);
        XSync(display, False);
        next.tv_nsec += 1000000000L / 30;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        sleepUntil(next);
    }

    XShmDetach(display, &segment);
    XSync(display, False);
    shmdt(segment.shmaddr);
    image->data = nullptr; // the segment was never Xlib's to free
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
