/*
 * Gathers environment variables and the linked library's version into one RunSettings value.
 * readRunSettings leaves chosenDriver empty; noteChosenDriver fills it in once SDL has picked a
 * driver. Where isSet is asked, an empty variable counts as unset, but DISPLAY is kept even when
 * empty.
 */
#include "base/settings.h"

#include "base/sdllibrary.h"
#include "base/screenmode.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isSet(const char* value)
{
    return value && *value;
}

// WIDTHxHEIGHT, in plain decimal; anything else is the scene's own size.
RunSettings::OwnWindow ownWindowOf(const char* text)
{
    constexpr int largest = 16384;
    int width = 0, height = 0;
    char rest = 0;
    const bool digitsFirst = *text >= '0' && *text <= '9';
    // A result of 2 means nothing followed the height: 800x600 passes, while 800x600a gives 3 and
    // falls back. Five characters at most are read for each number, so neither overflows an int.
    if (digitsFirst && std::sscanf(text, "%5dx%5d%c", &width, &height, &rest) == 2 && width >= 1
        && width <= largest && height >= 1 && height <= largest)
        return {width, height};
    return {screenWidth, screenHeight};
}

} // namespace

RunSettings readRunSettings()
{
    RunSettings settings;
    // The library itself takes any value of SDL_WINDOWID as the window to draw in.
    if (const char* id = std::getenv("SDL_WINDOWID"); isSet(id))
        settings.embeddedWindow = std::strtoul(id, nullptr, 0);
    if (const char* window = std::getenv("FULLSCR_WINDOW"); isSet(window))
        settings.ownWindow = ownWindowOf(window);
    const char* debugLines = std::getenv("FULLSCR_DEBUG_LINES");
    // Only an exact 0 turns the lines off; unset, empty or 00 leaves them on.
    settings.debugLines = !(debugLines && std::strcmp(debugLines, "0") == 0);
    const char* plainMode = std::getenv("FULLSCR_PLAIN_MODE");
    settings.plainMode = plainMode && std::strcmp(plainMode, "1") == 0;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    settings.driverAsked = isSet(driver);
    settings.x11Asked = settings.driverAsked && std::strcmp(driver, "x11") == 0;
    settings.compatLayer = linkedToCompatLayer();
    if (const char* display = std::getenv("DISPLAY"))
        settings.display = display;
    return settings;
}

void noteChosenDriver(RunSettings& settings)
{
    // A null return, as when video is not started, leaves the name empty.
    char name[32] = "";
    settings.chosenDriver = SDL_VideoDriverName(name, sizeof name) ? name : "";
}
