#pragma once

// The command's arguments, as the X screensaver daemons and their settings
// tools pass them to their hacks, and where the program is to draw.

#include <optional>
#include <string>
#include <utility>

extern const char usageText[];

// ownWindow: a normal window of the program's own (-window); window and root:
// a host's window, which the program is handed.
enum class Target { fullScreen, ownWindow, window, root };

struct Options {
    Target target = Target::fullScreen;
    unsigned long window = 0; // with Target::window
    // With Target::ownWindow: its size, and where it goes when -geometry says.
    int width = 800, height = 600;
    std::optional<std::pair<int, int>> place;
    // The -visual asked for, other than "default" (which any run meets); a
    // host's window meets it when it is that window's own.
    std::string visual;
    bool debug = false; // pass the program's [DEBUG] lines on
    bool help = false;
    bool version = false;
    std::string error; // one line, when the arguments make no sense; what it echoes is printable()
};

// An X window id as the daemon writes one: hex with 0x, or decimal. Returns 0
// for anything else. Visual ids are written alike.
unsigned long parseWindowId(const char* text);

// Reads the arguments, each option in its one-dash or two-dash form
// (-root and --root alike), and XSCREENSAVER_WINDOW as `saverWindow` (null
// when unset). An explicit --window-id wins; then -window or -root, the
// later of the two where both are given, as the hosts' hacks take them,
// except that -root draws in the daemon's window where there is one, which
// is the virtual root under the daemon; with neither, the daemon's window;
// otherwise full screen.
Options parseArguments(int argc, char** argv, const char* saverWindow);
