#include "sprite.h"

#include "log.h"

#include <SDL_image.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long a trial load may take before the file counts as unreadable. The
// fuzzing build shortens it, to get through many hostile files quickly.
#ifndef TRIAL_LOAD_TIMEOUT_MS
#define TRIAL_LOAD_TIMEOUT_MS 5000
#endif
constexpr int trialLoadTimeoutMs = TRIAL_LOAD_TIMEOUT_MS;

// A paletted image without pure blue would map (0, 0, 255) to its nearest
// palette entry and make a visible colour transparent, so the key is only
// set when the mapped value really is pure blue.
void keyOutPureBlue(SDL_Surface* image)
{
    Uint32 blue = SDL_MapRGB(image->format, 0, 0, 255);
    Uint8 r, g, b;
    SDL_GetRGB(blue, image->format, &r, &g, &b);
    if (r == 0 && g == 0 && b == 255)
        SDL_SetColorKey(image, SDL_SRCCOLORKEY, blue);
}

enum class LoadFailure { none, unreadable, notConvertible };

// Loads the file, keys out pure blue when asked, converts the image to the
// screen's format with alpha (which carries the key over as alpha 0) and
// readies it for blitting. Null on failure, with the reason in `failure`.
SDL_Surface* loadForScreen(const std::string& path, bool colorKey, Sprite::Blitting blitting, LoadFailure& failure)
{
    SDL_Surface* image = IMG_Load(path.c_str());
    if (!image) {
        failure = LoadFailure::unreadable;
        return nullptr;
    }
    if (colorKey)
        keyOutPureBlue(image);
    SDL_Surface* converted = SDL_DisplayFormatAlpha(image);
    SDL_FreeSurface(image);
    if (!converted) {
        failure = LoadFailure::notConvertible;
        return nullptr;
    }
    if (blitting == Sprite::Blitting::runLengthEncoded)
        SDL_SetAlpha(converted, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
    failure = LoadFailure::none;
    return converted;
}

// Loads the image and draws it once onto a scratch surface, the way a Sprite
// will, and frees it all again.
void loadAndDrawOnce(const std::string& path, bool colorKey, Sprite::Blitting blitting)
{
    LoadFailure failure;
    SDL_Surface* converted = loadForScreen(path, colorKey, blitting, failure);
    if (!converted)
        return;
    const SDL_PixelFormat* screen = SDL_GetVideoSurface()->format;
    SDL_Surface* scratch = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, screen->BitsPerPixel, screen->Rmask,
                                                screen->Gmask, screen->Bmask, 0);
    if (scratch) {
        SDL_Rect at{-8, -8, 0, 0};
        SDL_BlitSurface(converted, nullptr, scratch, &at);
        SDL_FreeSurface(scratch);
    }
    SDL_FreeSurface(converted);
}

// The image library has decoders that crash or never return on some
// malformed files. Each image is therefore first loaded in a short-lived
// child process: a file that kills it or takes too long is treated as
// unreadable, and the program itself never runs into the fault. Whatever
// else the trial finds, the real load below meets again and reports.
bool survivesTrialLoad(const std::string& path, bool colorKey, Sprite::Blitting blitting)
{
    pid_t child = fork();
    if (child < 0)
        return true; // no trial possible; load as usual
    if (child == 0) {
        // The video library's own crash handler would shut the display down
        // from here; a faulting child must simply die. _exit skips the exit
        // handlers for the same reason.
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE, SIGQUIT})
            signal(fault, SIG_DFL);
        // The real load reports; the trial stays quiet.
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        loadAndDrawOnce(path, colorKey, blitting);
        _exit(0);
    }
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited >= trialLoadTimeoutMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        usleep(1000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

Sprite::Sprite(const std::string& path, bool colorKey, Blitting blitting)
    : surface(nullptr), width(0), height(0), loaded(false)
{
    LoadFailure failure = LoadFailure::unreadable;
    if (survivesTrialLoad(path, colorKey, blitting))
        surface = loadForScreen(path, colorKey, blitting, failure);
    if (!surface) {
        if (failure == LoadFailure::notConvertible)
            logLine(stderr, "Failed to create display format surface for: %s\n", path.c_str());
        else
            logLine(stderr, "Failed to load image: %s\n", path.c_str());
        return;
    }
    width = surface->w;
    height = surface->h;
    loaded = true;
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
    SDL_BlitSurface(surface, nullptr, target, &destination);
}
