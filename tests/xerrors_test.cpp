#include "display/x11.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

TEST(XErrors, OnlyTheProgramsOwnWindowGoingAwayEndsTheRunQuietly)
{
    const unsigned long window = 0x400008;
    struct Case {
        int code;
        unsigned long resource;
        unsigned long window;
        XErrorVerdict verdict;
    } cases[] = {
        {BadWindow, window, window, XErrorVerdict::windowGone},   // asked about it
        {BadDrawable, window, window, XErrorVerdict::windowGone}, // drew into it
        {BadWindow, 0x400009, window, XErrorVerdict::fatal},      // some other window
        {BadMatch, window, window, XErrorVerdict::fatal},         // there, but not fit to draw on
        {BadAccess, window, window, XErrorVerdict::fatal},
        {BadAlloc, 0, window, XErrorVerdict::fatal},
        {BadWindow, 0, 0, XErrorVerdict::fatal},                  // full screen: no window of another's
        {BadDrawable, window, 0, XErrorVerdict::fatal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeXError(c.code, c.resource, c.window), c.verdict)
            << "error " << c.code << " on 0x" << std::hex << c.resource << " with window 0x" << c.window;
}

} // namespace
