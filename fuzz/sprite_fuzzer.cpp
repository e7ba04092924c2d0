// Feeds arbitrary bytes to Sprite as an image file, then draws the result
// at positions on and partly off the screen. Build with -DFULLSCR_FUZZ=ON
// and clang; run: build-fuzz/sprite_fuzzer <new-corpus-dir> fuzz/corpus
#include "sprite.h"

#include <SDL.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

SDL_Surface* fuzzScreen()
{
    static SDL_Surface* screen = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) < 0)
            std::abort();
        SDL_Surface* mode = SDL_SetVideoMode(800, 600, 16, SDL_FULLSCREEN);
        if (!mode)
            std::abort();
        return mode;
    }();
    return screen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SDL_Surface* screen = fuzzScreen();
    // The bytes become a file with a path, as the program's images are.
    int fd = memfd_create("fuzzed-image", 0);
    if (fd < 0)
        return 0;
    for (size_t written = 0; written < size;) {
        ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    {
        Sprite sprite("/proc/self/fd/" + std::to_string(fd), size > 0 && (data[0] & 1));
        const int w = sprite.getWidth(), h = sprite.getHeight();
        sprite.blit(screen, 0, 0);
        sprite.blit(screen, -w / 2, 600 - h / 2);
        sprite.blit(screen, 800 - w / 2, -h / 2);
    }
    close(fd);
    return 0;
}
