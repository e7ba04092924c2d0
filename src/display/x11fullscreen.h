#pragma once

// Inside the X module only (see x11.h): the library's full screen made to
// cover the screen where the library leaves it short.
//
// The classic SDL 1.2 shows its full screen in an override-redirect window
// of its own (the library's window is a child of it), which no window
// manager ever sees. Under a Wayland compositor, through Xwayland, the
// compositor stacks its own panel over every such window. Where a window
// manager of the EWMH kind runs and can make a window full screen, that
// window is handed to it instead: unmapped, no longer override-redirect,
// and mapped again with the full-screen state set, as a window asks for
// full screen before it is first shown. sdl12-compat asks for the state
// itself, and its window has no such parent.

#include "display/x11connection.h"

#include <X11/Xlib.h>

// The window manager of the EWMH kind that runs, if one does.
struct WindowManager {
    bool runs = false;
    bool makesFullScreen = false; // it sets a window's full-screen state
};
WindowManager windowManagerOf(Display* display);

// After each full-screen mode: hands the library's full-screen window
// (`fullScreen`, the parent of `window`) to the window manager, named as
// the library's managed window `named` is, or asks for the state again if
// an earlier mode handed it over. Returns the window the window manager
// now holds; None where it is left as it is: another library's windows, no
// window manager that can, or several monitors (the state covers one, the
// library's window the whole screen).
Window handFullScreenToWindowManager(XConnection& connection, const WindowManager& manager, Window fullScreen,
                                     Window window, Window named);

// Asks the window manager, as a shown window asks, to make the full screen
// it holds full screen again: the classic library unmaps its full screen
// when its managed window loses the focus to a grab (a locker's) and maps
// it again after, and a window manager forgets the state of a window that
// was unmapped.
void askForFullScreen(Display* display, Window fullScreen);

// Asks the window manager to give the keyboard focus to the full screen it
// holds. weston's hands the focus back to the window it last gave it to
// when a client sets it itself.
void activateHeldFullScreen(Display* display, Window fullScreen);

// After each full-screen mode of the screen's own size (`mode`), where no
// window manager places the library's full screen: on a screen resized
// since the library started, both libraries place it by the screen's first
// size (sdl12-compat centres its window on the bounds it read then; the
// classic library centres its window in a full screen of the smallest size
// it knew that holds it). Moves the full screen, and the library's window
// in it, to the screen's top left, and sizes it to the screen; true when
// they were elsewhere. A mode of another size (the plain 800 x 600 one) is
// left where the library centred it.
bool coverTheScreen(XConnection& connection, const WindowManager& manager, Window fullScreen, Window window,
                    WindowSize mode);
