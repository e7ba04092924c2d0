#pragma once

// Which of the program's output the command passes on: every line but the
// debug lines, those that begin "[DEBUG] ", unless it is asked for those too
// (--debug). Each line is passed on whole. Plain text in, plain text out; no
// streams.

#include <cstddef>
#include <string>

class LineFilter {
public:
    explicit LineFilter(bool passDebugLines = false) : passDebug(passDebugLines) {}

    // A line longer than this is passed on in pieces as it comes, judged by
    // its beginning, so an endless line cannot grow without bound.
    static constexpr std::size_t longestLine = 64 * 1024;

    // Takes the next bytes the program wrote; returns what is to be passed
    // on now: each finished line that is not a debug line (or each, when
    // passing those), with its newline.
    std::string take(const char* bytes, std::size_t size);
    // At the end of the output: the unfinished rest, unless it is part of a
    // debug line.
    std::string finish();

private:
    bool passDebug;
    std::string pending;      // the start of an unfinished line
    bool insideLong = false;  // pending continues a line already judged
    bool longIsDebug = false; // and that line was a debug line
};
