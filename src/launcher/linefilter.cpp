#include "launcher/linefilter.h"

namespace {

bool startsWith(const std::string& text, std::size_t start, const char* prefix)
{
    return text.compare(start, std::char_traits<char>::length(prefix), prefix) == 0;
}

// What libdecor, under sdl12-compat's Wayland driver, writes at each start
// where no decoration plugin is installed: the window goes without, and
// nobody reading a log can do anything about it.
constexpr const char* librarysLines[] = {
    "Couldn't open plugin directory: ",
    "No plugins found, falling back on no decorations",
};

bool isLibrarysLine(const std::string& text, std::size_t start)
{
    for (const char* line : librarysLines)
        if (startsWith(text, start, line))
            return true;
    return false;
}

} // namespace

bool LineFilter::dropped(const std::string& text, std::size_t start) const
{
    return (!passDebug && startsWith(text, start, "[DEBUG] ")) || isLibrarysLine(text, start);
}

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
        const bool drop = insideLong ? longIsDropped : dropped(pending, start);
        if (!drop)
            passed.append(pending, start, end - start);
        insideLong = !whole;
        longIsDropped = !whole && drop;
        start = end;
    }
    pending.erase(0, start);
    return passed;
}

std::string LineFilter::finish()
{
    std::string rest;
    rest.swap(pending);
    const bool drop = insideLong ? longIsDropped : dropped(rest, 0);
    insideLong = longIsDropped = false;
    return drop ? std::string() : rest;
}
