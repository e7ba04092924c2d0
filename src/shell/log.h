#pragma once

#include <cstdio>

// Writes one formatted log line to `stream` in a single write, so a pipe or
// log file sees every line whole, as it happens, and none is lost when the
// process is killed. Lines longer than the internal buffer are cut.
//
// To a terminal or a file the line is always written, in order. To a pipe
// or a socket it is written at once or not at all: a line that finds the
// pipe full, or its reader gone, is dropped, so an unread log never stops
// the frame loop. (For a pipe that holds only when makeLogPipesNonBlocking
// ran first.)
void logLine(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Gives standard output and standard error, where they are pipes, open file
// descriptions of their own that do not block. The pipe's other writers
// (the shell, sibling processes) keep theirs, blocking as before.
void makeLogPipesNonBlocking();
