#pragma once

// What both floors share: an image in memory shared with the X server,
// centred in a window (the one SDL_WINDOWID names, as a screensaver's hack
// is given, or one of its own over the whole screen), and the pace of 30
// frames a second until SIGTERM or SIGINT.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <signal.h>
#include <time.h>

class ShmWindow {
public:
    // The image is `width` x `height` of the window's own visual; where
    // there is no display with MIT-SHM, or no memory, image() is null (a
    // line on standard error says why).
    ShmWindow(int width, int height);
    ~ShmWindow();
    ShmWindow(const ShmWindow&) = delete;
    ShmWindow& operator=(const ShmWindow&) = delete;

    XImage* image() const { return shown; }
    // Puts `rows` rows of the image from `top`, whole, at their place in
    // the window.
    void putRows(int top, int rows);
    // Waits for the server to have read what was put.
    void sync();

private:
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XShmSegmentInfo segment{};
    XImage* shown = nullptr;
    bool attached = false;
    int left = 0;
    int top = 0;
};

// Tells the benchmark that the frames have started: what comes before
// (reading the record, setting up) is left out of the measure.
void announceReady();

class FramePace {
public:
    // Holds SIGTERM and SIGINT from here on: they end the wait.
    FramePace();
    // Waits for the next frame's time; false once a stop signal came.
    bool waitForNextFrame();

private:
    sigset_t stops;
    timespec next;
};
