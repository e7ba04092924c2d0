/*
 * Judges from facts already gathered whether a window can be drawn in, and words the reason when
 * it cannot. judgeWindow runs its tests in order and the first that fails gives the verdict, so
 * later tests can rely on earlier ones. The size limit and the rewriting of a display name stand
 * apart as functions of their own.
 */
#include "display/windowcheck.h"

#include <cstdio>

namespace {

const char* nameOf(VisualClass visualClass)
{
    // In the order of VisualClass.
    constexpr const char* names[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor"};
    return names[static_cast<int>(visualClass)];
}

// A channel is one run of at least 5 bits (the canvas's own precision for
// red and blue) and at most 10.
bool usableChannel(unsigned long mask)
{
    // Counting the trailing zeros of 0 is undefined, so an empty mask must leave here.
    if (mask == 0)
        return false;
    // Shifted down, an unbroken run is all ones and shares no bit with its successor: 0xF800
    // becomes 0x1F, and 0x1F & 0x20 is 0. A gap leaves a bit: 5 & 6 is 4.
    const unsigned long low = mask >> __builtin_ctzl(mask);
    const int bits = __builtin_popcountl(mask);
    return (low & (low + 1)) == 0 && bits >= 5 && bits <= 10;
}

// The format may use only int conversions, three at most; arguments it does not use are ignored.
std::string printed(const char* format, int a, int b, int c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

WindowVerdict judgeWindow(const WindowFacts& window, bool compatLayer)
{
    // Asked before `found`, so that an id naming a pixmap gets its own reason even when no window
    // was found.
    if (window.pixmap)
        return {false, "it is a pixmap, not a window"};
    if (!window.found)
        return {false, "there is no such window"};
    if (window.inputOnly)
        return {false, "it is an InputOnly window, which has no pixels"};
    if (window.unshownRoot)
        return {false, "it is the root window of Xwayland, which no screen shows (run fullscr without --root)"};
    // The scene is true colour; a palette or a grey ramp would need colours
    // allocated and matched, which the library gets wrong on a window it
    // did not make (wrong colours, or black).
    if (window.visualClass != VisualClass::trueColor)
        return {false, std::string("its visual is ") + nameOf(window.visualClass) + printed(" of depth %d", window.depth, 0)
                           + ": only TrueColor visuals of 15 to 32 bits are drawn"};
    const bool depthShown = window.depth == 15 || window.depth == 16 || window.depth == 24 || window.depth == 30
                            || window.depth == 32;
    // Depth and storage differ: depth 15 fits in 16 bits a pixel, and depth 24 may take 24 or 32.
    const bool pixelSize = window.bitsPerPixel == 16 || window.bitsPerPixel == 24 || window.bitsPerPixel == 32;
    if (!depthShown || !pixelSize || !usableChannel(window.redMask) || !usableChannel(window.greenMask)
        || !usableChannel(window.blueMask))
        return {false, printed("its TrueColor visual of depth %d (%d bits a pixel)", window.depth, window.bitsPerPixel)
                           + ": only TrueColor visuals of 15 to 32 bits are drawn"};
    if (compatLayer && window.screen != window.displaysScreen)
        return {false, printed("it is on screen %d, and sdl12-compat draws only on DISPLAY's screen %d", window.screen,
                               window.displaysScreen)};
    if (!withinDrawingBound(window.size))
        return {false, printed("it is %dx%d, larger than the program draws", window.size.width, window.size.height)
                           + printed(" (at most %d pixels a side, %dx%d in all)", largestSide, 7680, 4320)};
    return {true, ""};
}

bool withinDrawingBound(WindowSize size)
{
    // The area decides even where both sides pass: 16383 x 2025 is 33175575 pixels and fits under
    // 33177600, 16383 x 2026 does not.
    return size.width <= largestSide && size.height <= largestSide && long(size.width) * size.height <= largestArea;
}

std::string displayOnScreen(const std::string& display, int screen)
{
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return display;
    // Searched from the colon on, so dots in a host name stay: "a.b:0" and 1 give "a.b:0.1". With
    // no dot found, substr keeps the whole name.
    const size_t dot = display.find('.', colon);
    return display.substr(0, dot) + "." + std::to_string(screen);
}
