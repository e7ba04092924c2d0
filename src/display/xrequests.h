#pragma once

// Inside the X module only (see x11.h): asking the server something it may
// refuse, and what differs from server to server.

#include <X11/Xlib.h>

#include <functional>

// Runs `requests` with X errors trapped, and waits for the server's answers.
// True when `requests` returned true and the server refused none of them.
// Xlib keeps one error handler for the whole process; the program's own
// (x11.h) would end the run on errors that here only mean "no".
bool withoutXErrors(Display* display, const std::function<bool()>& requests);

// The bits a pixel takes in the server's images at `depth`; 0 when the
// server has no such depth.
int bitsPerPixelAt(Display* display, int depth);
