/*
 * Formats the text into a stack buffer and hands the stream the finished bytes as one block.
 */
#include "log.h"

#include <cstdarg>

void logLine(std::FILE* stream, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    // vsnprintf returns the uncut length, so a 1500-character line is written as 1023 bytes.
    size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
    std::fwrite(line, 1, size, stream);
    std::fflush(stream);
}
