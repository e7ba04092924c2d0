/*
 * Tells whether sdl12-compat's library file exists and whether CI is exactly "true".
 */
#include "compatlibrary.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool compatLibraryInstalled()
{
    return access((compatLibraryDir + "/libSDL-1.2.so.0").c_str(), F_OK) == 0;
}

bool runningInCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}
