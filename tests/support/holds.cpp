// A preload library that holds a process at a point the test chooses, until
// the test releases it: the test names a hold file, the library makes it when
// the hold begins, and the hold lasts until the test removes it.
//
//   HOLD_EXEC_FILE   execv waits before it execs (the command's child, right
//                    after the fork); the variable is dropped for the exec,
//                    so what runs next is not held again
//   HOLD_GRAB_FILE   XGrabPointer answers AlreadyGrabbed while held, as if
//                    another client had the pointer
//   HOLD_GRAB_WHERE  "probe": only the grabs on the root window (the
//                    program's check before the video mode); "library":
//                    only the others (the video library's own grab)
//   HOLD_QUIT_FILE   SDL_Quit waits before it shuts the library down, as a
//                    shutdown that hangs

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Makes the hold file, which begins the hold; false when there is none to
// make.
bool holdOn(const char* file)
{
    if (!file || !*file)
        return false;
    const int marker = open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (marker < 0)
        return false;
    close(marker);
    return true;
}

bool held(const char* file)
{
    return access(file, F_OK) == 0;
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int execv(const char* path, char* const argv[])
{
    static auto realExecv = real<int (*)(const char*, char* const[])>("execv");
    const char* variable = std::getenv("HOLD_EXEC_FILE");
    const std::string file = variable ? variable : "";
    if (holdOn(file.c_str())) {
        unsetenv("HOLD_EXEC_FILE");
        const timespec pause{0, 5000000};
        while (held(file.c_str()))
            nanosleep(&pause, nullptr);
    }
    return realExecv(path, argv);
}

int XGrabPointer(Display* display, Window window, Bool ownerEvents, unsigned int eventMask, int pointerMode,
                 int keyboardMode, Window confineTo, Cursor cursor, Time time)
{
    static auto realGrab = real<int (*)(Display*, Window, Bool, unsigned int, int, int, Window, Cursor, Time)>(
        "XGrabPointer");
    const char* file = std::getenv("HOLD_GRAB_FILE");
    const char* where = std::getenv("HOLD_GRAB_WHERE");
    const bool probe = window == DefaultRootWindow(display);
    if (file && *file && where && (std::strcmp(where, "probe") == 0) == probe) {
        static bool begun = false;
        if (!begun)
            begun = holdOn(file);
        if (begun && held(file))
            return AlreadyGrabbed;
    }
    return realGrab(display, window, ownerEvents, eventMask, pointerMode, keyboardMode, confineTo, cursor, time);
}

void SDL_Quit(void)
{
    static auto realQuit = real<void (*)(void)>("SDL_Quit");
    const char* file = std::getenv("HOLD_QUIT_FILE");
    if (holdOn(file)) {
        const timespec pause{0, 5000000};
        while (held(file))
            nanosleep(&pause, nullptr);
    }
    realQuit();
}

} // extern "C"
