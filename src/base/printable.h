#pragma once

// Text from outside that the program or the command echoes (an argument,
// DISPLAY, a path), made safe for a terminal or a daemon's log: it can hold
// escape sequences, newlines or many kilobytes.

#include <string>

// `text` with a backslash doubled and every control character or byte
// outside printable ASCII written as \xNN, cut after `longest` bytes of
// `text` with "..." to show it was.
std::string printable(const std::string& text, size_t longest = 80);

// Where a path is cut: later, as its end names the file, and still early
// enough for a line with it escaped to go whole (log.h).
constexpr size_t longestPathShown = 200;
