#pragma once

// Which SDL 1.2 library the program was linked to at run time. Current
// distributions ship sdl12-compat, a layer over SDL2 installed under the
// classic library's name (display/sdlcompat.h sets it up); the two differ in
// how they present, blit and read the environment.

// True when the SDL 1.2 library loaded at run time is sdl12-compat: it
// reports a version of 1.2.50 or later, far past the classic library's last
// (1.2.15). Safe to call before SDL_Init.
bool linkedToCompatLayer();
