#pragma once

#include <cstdio>

// Writes one formatted log line to `stream` in a single write and flushes it,
// so a pipe or log file sees every line whole, as it happens, and none is lost
// when the process is killed. Lines longer than the internal buffer are cut.
void logLine(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
