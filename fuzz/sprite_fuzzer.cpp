// Feeds arbitrary bytes to the image decoding and conversion that make a
// Sprite, in this process (no trial child), then draws the result at
// positions on and partly off the screen, so a fault anywhere on that path,
// the image library's decoders included, shows as a crash. Build with
// -DFULLSCR_FUZZ=ON and clang; run:
// build-fuzz/sprite_fuzzer <new-corpus-dir> fuzz/corpus
#include "images/imageload.h"
#include "base/screenmode.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>

namespace {

SDL_Surface* fuzzScreen()
{
    static SDL_Surface* screen = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) < 0)
            std::abort();
        SDL_Surface* mode = SDL_SetVideoMode(screenWidth, screenHeight, screenDepth, SDL_FULLSCREEN);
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
    SDL_RWops* source = SDL_RWFromConstMem(data, int(size));
    if (!source)
        return 0;
    DecodedImage image;
    const bool colorKey = size > 0 && (data[0] & 1);
    const DecodeResult result = decodeImage(source, colorKey, image);
    SDL_RWclose(source);
    // Replaying a finding with FUZZ_DECODE_ONLY set tells whether the fault
    // lies in the decoder (which the program only runs in its trial child)
    // or in the conversion and drawing after it.
    static const bool decodeOnly = std::getenv("FUZZ_DECODE_ONLY") != nullptr;
    if (result != DecodeResult::decoded || decodeOnly)
        return 0;
    SDL_Surface* surface = toDisplayFormat(image);
    if (!surface)
        return 0;
    if (size > 1 && (data[1] & 1))
        SDL_SetAlpha(surface, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
    const int w = surface->w, h = surface->h;
    const SDL_Rect at[] = {{0, 0, 0, 0}, {Sint16(-w / 2), Sint16(screenHeight - h / 2), 0, 0},
                           {Sint16(screenWidth - w / 2), Sint16(-h / 2), 0, 0}};
    for (SDL_Rect place : at)
        SDL_BlitSurface(surface, nullptr, screen, &place);
    SDL_FreeSurface(surface);
    return 0;
}
