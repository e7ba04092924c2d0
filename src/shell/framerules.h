#pragma once

#include "base/screenmode.h"

#include <SDL.h>

// The frame loop's rules on time and input, kept apart from the loop so they
// can be checked with plain numbers.

// Input during the first half second after start-up is read and ignored.
constexpr Uint32 inputGraceMs = 500;

// The frame budget in milliseconds (integer division: 33 at 30 fps).
constexpr int frameBudgetMs = 1000 / targetFps;

// Seconds between two tick counts; the unsigned difference stays right
// across the wrap of the 32-bit millisecond counter.
double frameDt(Uint32 now, Uint32 lastTicks);

// True while input must still be ignored. `now` is the frame's own tick count.
bool inGracePeriod(Uint32 now, Uint32 startTicks);

enum class EventAction { ignore, quit, resetVideoMode };

// Whose input the run answers to. Full screen, the user's: a key, the mouse
// or a button ends it. In a screensaver's window (SDL_WINDOWID) the daemon
// watches the input and ends the hack itself; what reaches the window (a
// motion event the library makes up after each mode change, a key or a
// button in a settings dialog's preview) is never the user's wish to stop.
// In a window of the program's own, the user tries the scene out: a key
// ends it (and so does closing the window), the pointer crossing or
// clicking the window does not.
enum class InputOwner { user, daemon, userInAWindow };

// What the loop does with an event of this type. During the grace period
// keyboard, mouse and resize events are ignored, but a quit request (SIGTERM,
// SIGINT, the desktop's close) still ends the run: the screensaver daemon
// sends a single SIGTERM, often right after starting a hack. With the daemon
// owning the input, keys and the mouse are ignored at any time.
EventAction actionForEvent(Uint8 type, bool inGrace, InputOwner input);

// Milliseconds to sleep after a frame that took `frameTime` ms. A negative
// frame time means the clock went backwards; it never earns more than one
// frame budget of sleep.
Uint32 pacingDelay(Sint32 frameTime);
