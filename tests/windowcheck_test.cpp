// Which windows the program draws in, and why not the others: from plain
// facts, as the X server would tell them.

#include "display/windowcheck.h"

#include <gtest/gtest.h>

namespace {

// Checks two plain functions without an X server: judgeWindow, which says whether a window can be
// drawn in and why not, and displayOnScreen, which puts a screen number into a display name. Rows
// of the first table start from trueColour's drawable 800x600 window, or from an empty WindowFacts
// for an id nothing was found under, and with() changes the one or two facts a row is about.
// trueColour leaves visualClass at its default, and the rows expecting "its TrueColor visual" rely
// on that default. Each table is walked by one loop that labels failures with the row's input.
WindowFacts trueColour(int depth, int bits, unsigned long red, unsigned long green, unsigned long blue)
{
    WindowFacts facts;
    facts.found = true;
    facts.depth = depth;
    facts.bitsPerPixel = bits;
    facts.redMask = red;
    facts.greenMask = green;
    facts.blueMask = blue;
    facts.size = {800, 600};
    return facts;
}

// Takes the facts by value, so a row changes its own copy and the shared rgb24 stays as it was for
// the next one. The change is a plain function pointer, so a lambda given here cannot capture
// anything.
WindowFacts with(WindowFacts facts, void (*change)(WindowFacts&))
{
    change(facts);
    return facts;
}

// Rows that differ in one fact show which fact decides: "a channel in pieces" has the depth and
// pixel size of rgb24, so only its split masks can refuse it. The size rows test two separate
// limits: 8000x8000 is within 16383 a side but has 64,000,000 pixels, over the 33,177,600 of
// 7680x4320, while 11520x2160 has 24,883,200 and is drawn.
TEST(WindowCheck, DrawsInTrueColourOfFifteenToThirtyTwoBitsAndNamesWhyNotTheRest)
{
    const WindowFacts rgb24 = trueColour(24, 32, 0xFF0000, 0xFF00, 0xFF);
    const std::string only = ": only TrueColor visuals of 15 to 32 bits are drawn";
    struct Case {
        const char* name;
        WindowFacts facts;
        // Matters only for a window on another screen than 0: the same facts are drawn with false
        // and refused with true.
        bool compatLayer;
        const char* reason; // null: drawn
    } cases[] = {
        {"5-6-5", trueColour(16, 16, 0xF800, 0x7E0, 0x1F), false, nullptr},
        {"5-5-5", trueColour(15, 16, 0x7C00, 0x3E0, 0x1F), false, nullptr},
        {"8-8-8", rgb24, false, nullptr},
        {"packed 8-8-8", trueColour(24, 24, 0xFF0000, 0xFF00, 0xFF), false, nullptr},
        {"10-10-10", trueColour(30, 32, 0x3FF00000, 0xFFC00, 0x3FF), false, nullptr},
        {"ARGB", trueColour(32, 32, 0xFF0000, 0xFF00, 0xFF), false, nullptr},
        {"BGR", trueColour(24, 32, 0xFF, 0xFF00, 0xFF0000), false, nullptr},
        {"3-3-2", trueColour(8, 8, 0xE0, 0x1C, 0x3), false, "its TrueColor visual of depth 8 (8 bits a pixel)"},
        {"4-4-4", trueColour(12, 16, 0xF00, 0xF0, 0xF), false, "its TrueColor visual of depth 12 (16 bits a pixel)"},
        {"a channel in pieces", trueColour(24, 32, 0xF0F000, 0xF0F, 0xF00F0), false,
         "its TrueColor visual of depth 24 (32 bits a pixel)"},
        {"no pixel format", trueColour(24, 0, 0xFF0000, 0xFF00, 0xFF), false,
         "its TrueColor visual of depth 24 (0 bits a pixel)"},
        {"GrayScale", with(rgb24, [](WindowFacts& f) { f.visualClass = VisualClass::grayScale; f.depth = 8; }), false,
         "its visual is GrayScale of depth 8"},
        {"StaticGray", with(rgb24, [](WindowFacts& f) { f.visualClass = VisualClass::staticGray; f.depth = 1; }),
         false, "its visual is StaticGray of depth 1"},
        {"PseudoColor", with(rgb24, [](WindowFacts& f) { f.visualClass = VisualClass::pseudoColor; f.depth = 8; }),
         false, "its visual is PseudoColor of depth 8"},
        {"StaticColor", with(rgb24, [](WindowFacts& f) { f.visualClass = VisualClass::staticColor; f.depth = 8; }),
         false, "its visual is StaticColor of depth 8"},
        {"DirectColor", with(rgb24, [](WindowFacts& f) { f.visualClass = VisualClass::directColor; }), false,
         "its visual is DirectColor of depth 24"},
        {"InputOnly", with(rgb24, [](WindowFacts& f) { f.inputOnly = true; }), false,
         "it is an InputOnly window, which has no pixels"},
        {"pixmap", with(WindowFacts{}, [](WindowFacts& f) { f.pixmap = true; }), false, "it is a pixmap, not a window"},
        {"Xwayland's root", with(rgb24, [](WindowFacts& f) { f.unshownRoot = true; }), false,
         "it is the root window of Xwayland, which no screen shows (run fullscr without --root)"},
        {"no such id", WindowFacts{}, false, "there is no such window"},
        {"another screen", with(rgb24, [](WindowFacts& f) { f.screen = 1; }), false, nullptr},
        {"another screen, sdl12-compat", with(rgb24, [](WindowFacts& f) { f.screen = 1; }), true,
         "it is on screen 1, and sdl12-compat draws only on DISPLAY's screen 0"},
        {"widest", with(rgb24, [](WindowFacts& f) { f.size = {16383, 100}; }), false, nullptr},
        {"too wide", with(rgb24, [](WindowFacts& f) { f.size = {16384, 100}; }), false,
         "it is 16384x100, larger than the program draws (at most 16383 pixels a side, 7680x4320 in all)"},
        {"too tall", with(rgb24, [](WindowFacts& f) { f.size = {1, 16384}; }), false,
         "it is 1x16384, larger than the program draws (at most 16383 pixels a side, 7680x4320 in all)"},
        {"8K", with(rgb24, [](WindowFacts& f) { f.size = {7680, 4320}; }), false, nullptr},
        {"three monitors of 4K side by side", with(rgb24, [](WindowFacts& f) { f.size = {11520, 2160}; }), false,
         nullptr},
        {"too many pixels", with(rgb24, [](WindowFacts& f) { f.size = {8000, 8000}; }), false,
         "it is 8000x8000, larger than the program draws (at most 16383 pixels a side, 7680x4320 in all)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowVerdict verdict = judgeWindow(c.facts, c.compatLayer);
        EXPECT_EQ(verdict.draw, c.reason == nullptr);
        // A std::string must not be built from a null pointer; the empty string also makes the
        // check below demand that a drawn window carries no reason.
        std::string reason = c.reason ? c.reason : "";
        // True only for a reason that begins with "its ", the ones about the visual; "it is a
        // pixmap" has a space where the s would be and stays as written.
        if (reason.rfind("its ", 0) == 0)
            reason += only;
        EXPECT_EQ(verdict.reason, reason);
    }
}

// A screen already in the name is replaced, not added to: ":1.1" for screen 0 gives ":1.0". Only a
// dot after the display number counts, so "host.example:2" keeps its host and gains ".3", and the
// colons inside "[::1]" are left alone.
TEST(WindowCheck, TheDisplayNameTakesTheWindowsScreen)
{
    struct Case {
        const char* display;
        int screen;
        const char* named;
    } cases[] = {
        {":1", 1, ":1.1"},         {":1.0", 1, ":1.1"},       {":1.1", 0, ":1.0"},
        {"host:0.0", 0, "host:0.0"}, {"host.example:2", 3, "host.example:2.3"},
        {"[::1]:5", 1, "[::1]:5.1"}, {"unix:7.2", 0, "unix:7.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayOnScreen(c.display, c.screen), c.named) << c.display << " and screen " << c.screen;
}

} // namespace
