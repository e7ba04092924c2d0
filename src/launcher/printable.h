#pragma once

// What the command echoes of its arguments and environment, made safe for a
// terminal or a daemon's log: a hostile or mistyped argument can hold escape
// sequences, newlines or many kilobytes.

#include <string>

// `text` with a backslash doubled and every control character or byte
// outside printable ASCII written as \xNN, cut after `longest` bytes of
// `text` with "..." to show it was.
std::string printable(const std::string& text, size_t longest = 80);
