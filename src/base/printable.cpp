/*
 * Builds the escaped copy byte by byte; the cut counts input bytes, so the result can reach four
 * times that length, plus the dots.
 */
#include "base/printable.h"

#include <cstdio>

std::string printable(const std::string& text, size_t longest)
{
    std::string shown;
    const size_t kept = text.size() < longest ? text.size() : longest;
    for (size_t i = 0; i < kept; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += char(byte);
        } else {
            // Four characters and the terminating null, as in \x1b.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    if (kept < text.size())
        shown += "...";
    return shown;
}
