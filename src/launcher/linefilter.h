#pragma once

// Which of the program's output the command passes on: every line but the
// debug lines, those that begin "[DEBUG] ", unless it is asked for those too
// (--debug), and but the lines a library writes at every start that tell
// nothing anyone can act on (libdecor's, where it has no plugins). Each
// line is passed on whole. Plain text in, plain text out; no streams.

#include <cstddef>
#include <string>

class LineFilter {
public:
    explicit LineFilter(bool passDebugLines = false) : passDebug(passDebugLines) {}

    // A line longer than this is passed on in pieces as it comes, judged by
    // its beginning, so an endless line cannot grow without bound.
    static constexpr std::size_t longestLine = 64 * 1024;

    // Takes the next bytes the program wrote; returns what is to be passed
    // on now: each finished line that is to be, with its newline.
    std::string take(const char* bytes, std::size_t size);
    // At the end of the output: the unfinished rest, unless it is part of a
    // line that is not passed on.
    std::string finish();

private:
    // Whether the line that begins at `start` is not passed on.
    bool dropped(const std::string& text, std::size_t start) const;

    bool passDebug;
    std::string pending;        // the start of an unfinished line
    bool insideLong = false;    // pending continues a line already judged
    bool longIsDropped = false; // and that line is not passed on
};
