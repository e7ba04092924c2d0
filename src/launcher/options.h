#pragma once

// The command's arguments, as the X screensaver daemon passes them to its
// hacks, and where the program is to draw.

#include <string>

extern const char usageText[];

enum class Target { fullScreen, window, root };

struct Options {
    Target target = Target::fullScreen;
    unsigned long window = 0; // with Target::window
    bool help = false;
    std::string error; // one line, when the arguments make no sense; what it echoes is printable()
};

// An X window id as the daemon writes one: hex with 0x, or decimal. Returns 0
// for anything else.
unsigned long parseWindowId(const char* text);

// Reads the arguments, each option in its one-dash or two-dash form
// (-root and --root alike), and XSCREENSAVER_WINDOW as `saverWindow` (null
// when unset). An explicit --window-id wins; otherwise the daemon's window,
// which is the virtual root under the daemon; otherwise the root window
// with --root, and full screen without.
Options parseArguments(int argc, char** argv, const char* saverWindow);
