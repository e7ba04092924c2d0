/*
 * Gathers what the environment asks of the run into one RunSettings; noteChosenDriver then adds
 * SDL's pick, known only once its video is up.
 */
#include "shell/settings.h"

#include "display/sdlcompat.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

bool isSet(const char* value)
{
    return value && *value;
}

} // namespace

RunSettings readRunSettings()
{
    RunSettings settings;
    // The library itself takes any value of SDL_WINDOWID as the window to draw in.
    if (const char* id = std::getenv("SDL_WINDOWID"); isSet(id))
        settings.embeddedWindow = std::strtoul(id, nullptr, 0);
    const char* plainMode = std::getenv("FULLSCR_PLAIN_MODE");
    settings.plainMode = plainMode && std::strcmp(plainMode, "1") == 0;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    settings.driverAsked = isSet(driver);
    // driverAsked keeps a null driver away from strcmp.
    settings.x11Asked = settings.driverAsked && std::strcmp(driver, "x11") == 0;
    settings.compatLayer = linkedToCompatLayer();
    // An empty DISPLAY is stored too, whereas an empty SDL_VIDEODRIVER counts as unset.
    if (const char* display = std::getenv("DISPLAY"))
        settings.display = display;
    return settings;
}

void noteChosenDriver(RunSettings& settings)
{
    char name[32] = "";
    // SDL returns null while video is not initialised, which leaves the name empty.
    settings.chosenDriver = SDL_VideoDriverName(name, sizeof name) ? name : "";
}
