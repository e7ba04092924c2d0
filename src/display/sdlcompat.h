#pragma once

// The SDL 1.2 interface that current distributions ship is sdl12-compat, a
// layer over SDL2, installed under the classic library's name. It reads its
// own settings and SDL2's hints from the environment; the classic library
// knows none of them. This is the one place that writes the environment,
// for whichever library it is.

#include "base/sdllibrary.h"

#include <string>

struct RunSettings;

// On sdl12-compat, sets the program's defaults for the layer's settings that
// the user has not set in the environment: SDL2's software renderer, the
// screensaver left allowed (SDL2 would otherwise ask the desktop to keep the
// screen awake), no session bus where none is set (SDL2 would otherwise
// autolaunch one), and a frameless window of the screen's size left as one.
// Does nothing on the classic library. Call before SDL_Init.
void setCompatLayerDefaults(const RunSettings& settings);

// Unless the user chose a video driver or a libcaca driver, points libcaca at
// its null driver. Left to choose, Debian's SDL 1.2 falls back to libcaca's
// text art, which takes over the terminal as soon as SDL starts (and ends the
// process when there is none). Such a driver is refused after SDL_Init
// anyway; this keeps the terminal untouched until then. Call before SDL_Init.
void quietTextArtDriver(const RunSettings& settings);

// Unless the user names a table of compose sequences, gives Xlib an empty
// one. Both libraries open an X input method as their video starts, and
// Xlib's own reads the locale's whole table for it (en_US.UTF-8's costs
// SDL_Init some 16 ms of the first frame's time, and holds some 0.3 MiB
// all the run): the program reads no text, and any key ends the run,
// composed or not. Call before SDL_Init,
// where the library is to show on X: xkbcommon, which SDL2's Wayland
// driver reads it with, refuses an empty table on standard error.
void skipComposeTable();

// Points the library at the screensaver's window before SDL_Init: at its
// visual, which the classic library otherwise takes to be the screen's
// default one, and then shows a deeper window's pixels wrong or crashes in
// setting the mode (sdl12-compat reads the window's own visual and leaves
// the setting alone); and, when `display` is not empty, at that display
// name, the one of the window's own screen: the classic library takes all
// it knows of the screen from DISPLAY (sdl12-compat, which hangs on such a
// window either way, is not pointed: windowcheck.h refuses the window).
void pointLibraryAtWindow(const RunSettings& settings, unsigned long visualId, const std::string& display);
