/*
 * Puts an image held in System V shared memory onto an X window, and paces a loop at 30 frames a
 * second. The constructor sets shown last, so a non-null image means that the segment and the
 * graphics context exist too, and the destructor relies on that. The server reads the same memory
 * the caller draws into, so sync belongs between putting rows and changing them.
 */
#include "shmwindow.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

ShmWindow::ShmWindow(int width, int height)
{
    display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display) || width <= 0 || height <= 0) {
        std::fprintf(stderr, "floor: no X display with MIT-SHM, or a bad size\n");
        return;
    }
    const int screen = DefaultScreen(display);
    if (const char* id = std::getenv("SDL_WINDOWID"); id && *id) {
        window = Window(std::strtoul(id, nullptr, 0));
    } else {
        XSetWindowAttributes attributes{};
        // The window manager is bypassed, so the window keeps the whole display's size at 0, 0.
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display, screen);
        window = XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(DisplayWidth(display, screen)),
                               unsigned(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, window);
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    // An image larger than the window gets a negative offset: 1000 columns in 800 start at -100,
    // cropped evenly on both sides.
    left = (attributes.width - width) / 2;
    top = (attributes.height - height) / 2;

    XImage* image = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr,
                                    &segment, unsigned(width), unsigned(height));
    if (!image)
        return;
    segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    void* memory = segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        std::perror("floor: shared memory");
        if (segment.shmid >= 0)
            shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return;
    }
    segment.shmaddr = image->data = static_cast<char*>(memory);
    segment.readOnly = False;
    attached = XShmAttach(display, &segment);
    // XShmAttach only queues a request; the server must have attached before the segment is marked
    // for removal.
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr); // gone once both sides detach
    gc = XCreateGC(display, window, 0, nullptr);
    shown = image;
}

ShmWindow::~ShmWindow()
{
    if (shown) {
        if (attached)
            XShmDetach(display, &segment);
        XSync(display, False);
        shmdt(segment.shmaddr);
        shown->data = nullptr; // the segment was never Xlib's to free
        XDestroyImage(shown);
        XFreeGC(display, gc);
    }
    if (display)
        XCloseDisplay(display);
}

void ShmWindow::putRows(int from, int rows)
{
    XShmPutImage(display, window, gc, shown, 0, from, left, top + from, unsigned(shown->width), unsigned(rows), False);
}

void ShmWindow::sync()
{
    XSync(display, False);
}

void announceReady()
{
    std::printf("ready\n");
    std::fflush(stdout);
}

FramePace::FramePace()
{
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    // Blocked signals stay pending for sigtimedwait to take; unblocked, their default action would
    // end the process.
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    clock_gettime(CLOCK_MONOTONIC, &next);
}

bool FramePace::waitForNextFrame()
{
    // Each deadline follows from the last one, not from now, so small delays do not add up. A step
    // is 33333333 ns: 990000000 carries to one second and 23333333.
    next.tv_nsec += 1000000000L / 30;
    if (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
    }
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long wait = (next.tv_sec - now.tv_sec) * 1000000000L + (next.tv_nsec - now.tv_nsec);
        // A late frame gets no wait, but a signal that came is still taken.
        const timespec left = {wait > 0 ? wait / 1000000000L : 0, wait > 0 ? wait % 1000000000L : 0};
        const int taken = sigtimedwait(&stops, nullptr, &left);
        if (taken > 0)
            return false;
        // Another error, such as EINTR, goes round again with the wait worked out afresh from the
        // same deadline.
        if (errno == EAGAIN)
            return true;
    }
}
