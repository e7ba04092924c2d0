#include "images/sprite.h"

#include "base/sdllibrary.h"
#include "images/imageload.h"
#include "images/trialload.h"
#include "base/log.h"
#include "base/printable.h"

Sprite::Sprite(const std::string& path, bool colorKey, Blitting blitting) : Sprite(path, colorKey, nullptr, blitting)
{
}

Sprite::Sprite(const std::string& path, bool colorKey, const SDL_PixelFormat* canvas, Blitting blitting,
               const std::function<bool()>& abandon)
    : surface(nullptr), width(0), height(0), loaded(false)
{
    TrialDecode decoding(path, colorKey);
    load(path, decoding, canvas, blitting, abandon);
}

Sprite::Sprite(const std::string& path, TrialDecode& decoding, const SDL_PixelFormat* canvas, Blitting blitting,
               const std::function<bool()>& abandon)
    : surface(nullptr), width(0), height(0), loaded(false)
{
    load(path, decoding, canvas, blitting, abandon);
}

void Sprite::load(const std::string& path, TrialDecode& decoding, const SDL_PixelFormat* canvas, Blitting blitting,
                  const std::function<bool()>& abandon)
{
    DecodedImage image;
    // The path is echoed as any text from outside is: escaped and cut.
    const std::string shown = printable(path, longestPathShown);
    switch (decoding.finish(image, abandon ? abandon : [] { return false; })) {
    case TrialResult::abandoned:
        return; // the program is ending; there is nothing to report
    case TrialResult::unreadable:
        logLine(stderr, "Failed to load image: %s\n", shown.c_str());
        return;
    case TrialResult::tooLarge:
        if (image.width > 0)
            logLine(stderr, "Image too large to show: %s (%d x %d pixels; at most %d on a side and %ld in all)\n",
                    shown.c_str(), image.width, image.height, maxImageSide, maxImagePixels);
        else
            logLine(stderr, "Image too large to show: %s (decoding it takes more than %ld MiB)\n", shown.c_str(),
                    trialAddressSpaceBudget >> 20);
        return;
    case TrialResult::noRoom:
        logLine(stderr, "Image too large to show: %s (no memory left to hold it)\n", shown.c_str());
        return;
    case TrialResult::decoded:
        break;
    }
    if (blitting == Blitting::opaqueSpansAlone && loadSpansAlone(image, canvas))
        return;
    surface = toDisplayFormat(image, canvas);
    image = DecodedImage{}; // converted: its memory goes before the spans take theirs
    if (!surface) {
        logLine(stderr, "Failed to create display format surface for: %s\n", shown.c_str());
        return;
    }
    if (blitting == Blitting::runLengthEncoded && linkedToCompatLayer())
        blitting = Blitting::opaqueSpans;
    if (blitting == Blitting::opaqueSpans || blitting == Blitting::opaqueSpansAlone) {
        const SDL_Surface* screen = SDL_GetVideoSurface();
        const SDL_PixelFormat* target = canvas ? canvas : screen ? screen->format : nullptr;
        if (target)
            spans.build(surface, *target); // left empty where the library's blit must stay
    } else if (blitting == Blitting::runLengthEncoded) {
        SDL_SetAlpha(surface, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
    }
    width = surface->w;
    height = surface->h;
    loaded = true;
    if (blitting == Blitting::opaqueSpansAlone && !spans.empty()) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
}

// Drawn by its spans alone, an image needs no converted copy where the
// decoded pixels are that copy already: the spans are made from them.
bool Sprite::loadSpansAlone(const DecodedImage& image, const SDL_PixelFormat* canvas)
{
    SDL_Surface* lent = lentInCanvasFormat(image, canvas);
    if (!lent)
        return false;
    spans.build(lent, *canvas);
    SDL_FreeSurface(lent);
    if (spans.empty())
        return false; // the library's blit stays, from a converted copy
    width = image.width;
    height = image.height;
    loaded = true;
    return true;
}

Sprite::~Sprite()
{
    if (surface)
        SDL_FreeSurface(surface);
}

void Sprite::blit(SDL_Surface* target, int x, int y) const
{
    if (!loaded)
        return;
    // The rectangle's fields are 16 bits wide; only the low bits of x and y
    // reach the library.
    SDL_Rect destination;
    destination.x = static_cast<Sint16>(x);
    destination.y = static_cast<Sint16>(y);
    destination.w = 0;
    destination.h = 0;
    if (!spans.empty() && spans.fits(target))
        spans.copyTo(target, destination.x, destination.y);
    else if (surface)
        SDL_BlitSurface(surface, nullptr, target, &destination);
}
