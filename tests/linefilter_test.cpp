/*
 * Checks which lines a filter lets through when the text reaches it in reads cut at arbitrary
 * places. Each table row gives the reads and the text expected back. A fresh filter takes the
 * reads in order through take(), then finish() gives up what it still held of an unfinished line.
 * The first test drops debug lines with a default-built filter; the second sets that choice per
 * row and looks at two fixed libdecor messages.
 */
#include "launcher/linefilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the reads to one filter in order, so a line begun in one read can end in a later one. It
// leaves finish() to the caller, who can then tell text passed at once from text held back.
std::string through(LineFilter& filter, const std::vector<std::string>& reads)
{
    std::string passed;
    for (const std::string& read : reads)
        passed += filter.take(read.data(), read.size());
    return passed;
}

TEST(LineFilter, PassesAllButDebugLinesHoweverTheOutputIsCut)
{
    // The mark adds 8 characters, so the line is over the limit even without its newline. The
    // cases cut it at 30000, and substr throws if the string is shorter, so longestLine must be at
    // least 29991.
    const std::string longDebug = "[DEBUG] " + std::string(LineFilter::longestLine, 'd') + "\n";
    const std::string longError = "[ERROR] " + std::string(LineFilter::longestLine, 'e') + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string passedAsItComes; // before the end of the output
        std::string passedAtTheEnd;
    } cases[] = {
        {"nothing", {}, "", ""},
        {"a debug line", {"[DEBUG] Frame start\n"}, "", ""},
        {"an error line", {"[ERROR] Background 1 failed to load!\n"}, "[ERROR] Background 1 failed to load!\n", ""},
        {"lines mixed in one read",
         {"[DEBUG] Frame start\nFailed to load image: a\n[DEBUG] Event type: 2\nX\n"},
         "Failed to load image: a\nX\n",
         ""},
        {"a line cut anywhere", {"[ERR", "OR] one", "\n[DE", "BUG] two\n"}, "[ERROR] one\n", ""},
        {"a debug mark cut in two", {"[DEB", "UG] no\n"}, "", ""},
        {"like a debug line but not one", {"[DEBUG]no space\n", " [DEBUG] indented\n"},
         "[DEBUG]no space\n [DEBUG] indented\n", ""},
        {"an empty line", {"\n"}, "\n", ""},
        {"an unfinished line at the end", {"[ERROR] one\nno end"}, "[ERROR] one\n", "no end"},
        {"an unfinished debug line at the end", {"[DEBUG] Frame st"}, "", ""},
        {"a debug line too long to keep, in pieces", {longDebug.substr(0, 30000), longDebug.substr(30000)}, "", ""},
        {"an error line too long to keep, in pieces", {longError.substr(0, 30000), longError.substr(30000)}, longError,
         ""},
        {"a long debug line whose later piece looks like an error",
         {"[DEBUG] " + std::string(LineFilter::longestLine, 'd'), "[ERROR] not a line of its own\nnext\n"},
         "next\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineFilter filter;
        // For "[ERROR] one\nno end" this must give only the finished first line; "no end" may come
        // only from finish() below, so the order of the two checks matters.
        EXPECT_EQ(through(filter, c.reads), c.passedAsItComes);
        EXPECT_EQ(filter.finish(), c.passedAtTheEnd);
    }
}


// libdecor writes these to the same stream at each start of sdl12-compat's
// Wayland driver on a system without its plugins; they are dropped whether
// or not the debug lines pass, and only where they begin a line.
TEST(LineFilter, DropsTheLinesLibdecorWritesWithoutPlugins)
{
    const std::string noDirectory = "Couldn't open plugin directory: No such file or directory\n";
    const std::string noPlugins = "No plugins found, falling back on no decorations\n";
    struct Case {
        const char* name;
        // Goes to the filter's constructor: true lets "[DEBUG] " lines through, yet the libdecor
        // lines must still go.
        bool passDebug;
        std::vector<std::string> reads;
        std::string passed; // as it comes and at the end
    } cases[] = {
        {"both lines", false, {noDirectory + noPlugins}, ""},
        {"both lines, with the debug lines", true, {noDirectory + noPlugins}, ""},
        {"among the program's lines", true,
         {"[DEBUG] Attempting fullscreen 800x600\n" + noDirectory, noPlugins + "[ERROR] X error\n"},
         "[DEBUG] Attempting fullscreen 800x600\n[ERROR] X error\n"},
        {"cut anywhere", false,
         {"Couldn't open plu", "gin directory: No such", " file or directory\nNo plugins",
          " found, falling back on no decorations\n"},
         ""},
        {"unfinished at the end", false, {noDirectory.substr(0, noDirectory.size() - 1)}, ""},
        {"the same words inside a line", false,
         {"[ERROR] Couldn't open plugin directory: /x\n", " No plugins found, falling back on no decorations\n"},
         "[ERROR] Couldn't open plugin directory: /x\n No plugins found, falling back on no decorations\n"},
        {"another plugin directory message", false, {"Couldn't open plugin\n"}, "Couldn't open plugin\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineFilter filter(c.passDebug);
        std::string passed = through(filter, c.reads);
        // Joined before comparing, so these cases check what passes, not when. The unfinished case
        // lacks just its newline and must still yield nothing here.
        passed += filter.finish();
        EXPECT_EQ(passed, c.passed);
    }
}

} // namespace
