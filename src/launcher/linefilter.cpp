#include "launcher/linefilter.h"

namespace {

bool isDebugLine(const std::string& text, std::size_t start)
{
    return text.compare(start, 8, "[DEBUG] ") == 0;
}

} // namespace

std::string LineFilter::take(const char* bytes, std::size_t size)
{
    pending.append(bytes, size);
    std::string passed;
    std::size_t start = 0;
    for (;;) {
        const std::size_t newline = pending.find('\n', start);
        const bool whole = newline != std::string::npos;
        if (!whole && pending.size() - start < longestLine)
            break;
        const std::size_t end = whole ? newline + 1 : pending.size();
        // A piece of a long line goes with the line's own beginning.
        const bool debug = insideLong ? longIsDebug : isDebugLine(pending, start);
        if (!debug || passDebug)
            passed.append(pending, start, end - start);
        insideLong = !whole;
        longIsDebug = !whole && debug;
        start = end;
    }
    pending.erase(0, start);
    return passed;
}

std::string LineFilter::finish()
{
    std::string rest;
    rest.swap(pending);
    const bool debug = insideLong ? longIsDebug : isDebugLine(rest, 0);
    insideLong = longIsDebug = false;
    return debug && !passDebug ? std::string() : rest;
}
