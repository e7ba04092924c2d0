// The run's settings as the environment gives them.

#include "base/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets (or, with no value, unsets) a variable for the test's length.
class ScopedVariable {
public:
    // A value of nullopt removes the variable, while an empty string sets it to empty; the tests
    // below need the two as separate cases.
    ScopedVariable(const char* variable, std::optional<std::string> value) : name(variable)
    {
        // The old text is copied into a string before the variable changes, since the pointer from
        // getenv may not survive the setenv or unsetenv that follows.
        if (const char* old = std::getenv(name))
            before = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    // Runs at the end of each loop pass and also when a failed ASSERT leaves the test early, so no
    // value leaks into the next case.
    ~ScopedVariable() { before ? setenv(name, before->c_str(), 1) : unsetenv(name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name;
    // Empty when the variable was not set at all, which makes the destructor unset it again
    // instead of leaving an empty value.
    std::optional<std::string> before;
};

TEST(RunSettings, TheWindowIsReadAsTheVideoLibraryReadsIt)
{
    struct Case {
        std::optional<std::string> value;
        // No value and 0 are different results: "junk" must give a window of 0, not nullopt. The
        // hexadecimal and decimal rows name the same number, 4194312.
        std::optional<unsigned long> window;
    } cases[] = {
        {std::nullopt, std::nullopt}, // no screensaver mode
        {"", std::nullopt},           // empty is none either
        {"0x400008", 0x400008},       // as a daemon hands it over
        {"4194312", 4194312},
        {"010", 8},                   // C notation: octal
        {"junk", 0},                  // still the screensaver mode, of no window the server knows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ScopedVariable id("SDL_WINDOWID", c.value);
        EXPECT_EQ(readRunSettings().embeddedWindow, c.window);
    }
}

TEST(RunSettings, AWindowOfItsOwnHasTheSizeAskedForOrTheScenes)
{
    struct Case {
        std::optional<std::string> value;
        // Unset or empty means no window of its own. Text that is not accepted still gives one, at
        // 800 by 600: "640x480+10+10" falls back whole and does not keep its leading 640x480.
        std::optional<std::pair<int, int>> size;
    } cases[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},       {"1024x768", {{1024, 768}}},
        {"1", {{800, 600}}},          {"0x600", {{800, 600}}},  {"16385x10", {{800, 600}}},
        {"640x480+10+10", {{800, 600}}}, {"-1x5", {{800, 600}}}, {"1x1", {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ScopedVariable window("FULLSCR_WINDOW", c.value);
        const std::optional<RunSettings::OwnWindow> own = readRunSettings().ownWindow;
        // Stops the test on a mismatch, so that c.size surely holds a value where it is
        // dereferenced below.
        ASSERT_EQ(own.has_value(), c.size.has_value());
        if (own) {
            EXPECT_EQ(own->width, c.size->first);
            EXPECT_EQ(own->height, c.size->second);
        }
    }
}

TEST(RunSettings, PlainModeOnlyForOneAndTheDriverAskedForOnlyWhenNamed)
{
    struct Case {
        std::optional<std::string> value;
        bool plain;
        bool asked;
    } cases[] = {
        {std::nullopt, false, false}, {"", false, false}, {"1", true, true}, {"0", false, true}, {"yes", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        // One value feeds both variables: "0" leaves plain mode off yet counts as a driver asked
        // for.
        ScopedVariable plain("FULLSCR_PLAIN_MODE", c.value);
        ScopedVariable driver("SDL_VIDEODRIVER", c.value);
        const RunSettings settings = readRunSettings();
        EXPECT_EQ(settings.plainMode, c.plain);
        EXPECT_EQ(settings.driverAsked, c.asked);
        EXPECT_TRUE(settings.chosenDriver.empty()); // known only after SDL_Init
    }
}

TEST(RunSettings, OnlyTheX11DriverNamedOrNoneLetsTheWindowBeLookedAt)
{
    struct Case {
        std::optional<std::string> driver;
        bool asked;
        // The match is exact: "X11" and "x11 " with its trailing space count as asked for, but not
        // as x11.
        bool x11;
    } cases[] = {
        {std::nullopt, false, false}, {"", false, false}, {"x11", true, true},
        {"dummy", true, false},       {"X11", true, false}, {"x11 ", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver.value_or("(unset)"));
        ScopedVariable driver("SDL_VIDEODRIVER", c.driver);
        const RunSettings settings = readRunSettings();
        EXPECT_EQ(settings.driverAsked, c.asked);
        EXPECT_EQ(settings.x11Asked, c.x11);
    }
}

} // namespace
