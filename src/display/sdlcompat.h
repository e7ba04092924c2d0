#pragma once

// The SDL 1.2 interface that current distributions ship is sdl12-compat, a
// layer over SDL2, installed under the classic library's name. It reads its
// own settings and SDL2's hints from the environment; the classic library
// knows none of them.

// True when the SDL 1.2 library loaded at run time is sdl12-compat: it
// reports a version of 1.2.50 or later, far past the classic library's last
// (1.2.15). Safe to call before SDL_Init.
bool linkedToCompatLayer();

// On sdl12-compat, sets the program's defaults for the layer's settings that
// the user has not set in the environment: SDL2's software renderer, the
// screensaver left allowed (SDL2 would otherwise ask the desktop to keep the
// screen awake), and no session bus where none is set (SDL2 would otherwise
// autolaunch one). Does nothing on the classic library. Call before SDL_Init.
void setCompatLayerDefaults();
