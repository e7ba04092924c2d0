// What the command echoes of an argument: safe for a terminal or a log.

#include "base/printable.h"

#include <gtest/gtest.h>

// A byte outside printable ASCII comes back as \x and two lowercase hex digits, and a backslash is
// doubled so that it can't be mistaken for the start of an escape.
TEST(Printable, KeepsPlainTextAndEscapesTheRest)
{
    const struct {
        std::string text;
        // Eight characters pass whole at a limit of 8; nine give the first eight and three dots.
        size_t longest;
        // Null where the expected text is built in the loop instead.
        const char* shown;
    } cases[] = {
        {"--bogus", 80, "--bogus"},
        {"0x1e00004", 80, "0x1e00004"},
        {"", 80, ""},
        {"a b", 80, "a b"},
        {"\x1b[2J\x1b]0;owned\x07", 80, "\\x1b[2J\\x1b]0;owned\\x07"},
        {"two\nlines\r", 80, "two\\x0alines\\x0d"},
        {"back\\slash", 80, "back\\\\slash"},
        {"caf\xc3\xa9\x7f", 80, "caf\\xc3\\xa9\\x7f"},
        {"abcdefgh", 8, "abcdefgh"},
        {"abcdefghi", 8, "abcdefgh..."},
        {std::string(100000, 'x'), 80, nullptr},
    };
    for (const auto& c : cases) {
        const std::string shown = printable(c.text, c.longest);
        if (c.shown)
            EXPECT_EQ(shown, c.shown);
        else
            EXPECT_EQ(shown, std::string(80, 'x') + "...");
    }
}
