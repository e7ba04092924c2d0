#pragma once

// The run's settings: what the environment and the linked library say about
// how this run shows itself. Read once, at the start of main, and handed to
// the parts that need them; no other part of the program reads these
// variables.

#include <optional>
#include <string>

struct RunSettings {
    // The window SDL_WINDOWID names, as the video library reads it (a number
    // in C notation): set, and not empty, in the screensaver mode, when the
    // program draws into a window of another client's.
    std::optional<unsigned long> embeddedWindow;
    // FULLSCR_WINDOW set, and not empty: a normal, resizable window of the
    // program's own instead of the full screen, of the size it gives as
    // WIDTHxHEIGHT (each from 1 to 16384), else of the scene's.
    struct OwnWindow {
        int width;
        int height;
    };
    std::optional<OwnWindow> ownWindow;
    // FULLSCR_DEBUG_LINES=0: no "[DEBUG] ..." line is made (log.h).
    bool debugLines = true;
    // FULLSCR_PLAIN_MODE=1: the 800 x 600 x 16 full-screen mode and direct
    // drawing on every display, as a reference for comparisons.
    bool plainMode = false;
    // SDL_VIDEODRIVER is set and not empty: the user chose the driver.
    bool driverAsked = false;
    // The driver the user chose, when it is X11 ("x11"): the window is then
    // looked at before the library starts, as when it is left to choose.
    bool x11Asked = false;
    // The driver the library started with; empty until noteChosenDriver.
    std::string chosenDriver;
    // The SDL 1.2 library loaded is sdl12-compat (see sdlcompat.h).
    bool compatLayer = false;
    // DISPLAY, for the line that says no X display could be opened.
    std::optional<std::string> display;
};

// Reads the environment and the linked library's version. Safe before SDL_Init.
RunSettings readRunSettings();

// After SDL_Init: notes the name of the video driver the library chose.
void noteChosenDriver(RunSettings& settings);
