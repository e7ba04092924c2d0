#include "images/imageload.h"

#include <SDL_image.h>

#include <dlfcn.h>

#include <cstring>
#include <new>

namespace {

constexpr const char* imageLibraryName = "libSDL_image-1.2.so.0";

constexpr Uint32 alphaMask = 0xFF000000, redMask = 0x00FF0000, greenMask = 0x0000FF00, blueMask = 0x000000FF;

// A paletted image without pure blue would map (0, 0, 255) to its nearest
// palette entry and make a visible colour transparent, so the key is only
// set when the mapped value really is pure blue. The key replaces any the
// file set.
void keyOutPureBlue(SDL_Surface* image)
{
    Uint32 blue = SDL_MapRGB(image->format, 0, 0, 255);
    Uint8 r, g, b;
    SDL_GetRGB(blue, image->format, &r, &g, &b);
    if (r == 0 && g == 0 && b == 255)
        SDL_SetColorKey(image, SDL_SRCCOLORKEY, blue);
}

// Converting to a format with alpha turns the colour key into alpha 0 and
// copies any alpha the image has as it is; an opaque image gets alpha 255.
bool copyAsArgb(SDL_Surface* decoded, DecodedImage& image)
{
    SDL_Surface* formatOnly = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, redMask, greenMask, blueMask, alphaMask);
    if (!formatOnly)
        return false;
    SDL_Surface* argb = SDL_ConvertSurface(decoded, formatOnly->format, SDL_SWSURFACE);
    SDL_FreeSurface(formatOnly);
    if (!argb)
        return false;
    try {
        image.pixels.resize(size_t(image.width) * size_t(image.height));
    } catch (const std::bad_alloc&) {
        SDL_FreeSurface(argb);
        return false;
    }
    SDL_LockSurface(argb);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&image.pixels[size_t(y) * size_t(image.width)],
                    static_cast<const Uint8*>(argb->pixels) + size_t(y) * argb->pitch, size_t(image.width) * 4);
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    // What colour a transparent pixel keeps differs between the libraries
    // (SDL 2 keeps the key's); all of them become 0, so the image is the same.
    for (Uint32& pixel : image.pixels)
        if ((pixel & alphaMask) == 0)
            pixel = 0;
    return true;
}

// The library tells a format by its first bytes, but TGA has none of its
// own and is read only when named: a file no format claims gets one try as
// TGA, from where it started.
SDL_Surface* decodeAnyFormat(SDL_RWops* source)
{
    // Opened at the first decode or before (openImageLibrary), found after.
    void* library = dlopen(imageLibraryName, RTLD_NOW | RTLD_LOCAL);
    const auto load = library ? reinterpret_cast<decltype(&IMG_Load_RW)>(dlsym(library, "IMG_Load_RW")) : nullptr;
    const auto loadTyped =
        library ? reinterpret_cast<decltype(&IMG_LoadTyped_RW)>(dlsym(library, "IMG_LoadTyped_RW")) : nullptr;
    if (!load || !loadTyped) {
        const char* why = dlerror();
        SDL_SetError("No image library: %s", why ? why : imageLibraryName);
        return nullptr;
    }
    const int start = SDL_RWtell(source);
    SDL_Surface* decoded = load(source, 0);
    if (decoded || !std::strstr(SDL_GetError(), "Unsupported image format") || start < 0
        || SDL_RWseek(source, start, RW_SEEK_SET) != start)
        return decoded;
    SDL_ClearError();
    return loadTyped(source, 0, const_cast<char*>("TGA"));
}

} // namespace

bool openImageLibrary()
{
    // Kept open for the rest of the process, which decodes again.
    return dlopen(imageLibraryName, RTLD_NOW | RTLD_LOCAL) != nullptr;
}

bool isWorthShowing(int width, int height)
{
    return width > 0 && height > 0 && width <= maxImageSide && height <= maxImageSide
           && long(width) * long(height) <= maxImagePixels;
}

DecodeResult decodeImage(SDL_RWops* source, bool colorKey, DecodedImage& image)
{
    image = DecodedImage{};
    if (!source)
        return DecodeResult::unreadable;
    SDL_ClearError();
    SDL_Surface* decoded = decodeAnyFormat(source);
    if (!decoded)
        return std::strstr(SDL_GetError(), "Out of memory") ? DecodeResult::tooLarge : DecodeResult::unreadable;
    image.width = decoded->w;
    image.height = decoded->h;
    DecodeResult result = DecodeResult::tooLarge;
    if (isWorthShowing(image.width, image.height)) {
        if (colorKey)
            keyOutPureBlue(decoded);
        if (copyAsArgb(decoded, image))
            result = DecodeResult::decoded;
        else
            image.width = image.height = 0; // no memory left for the copy
    }
    SDL_FreeSurface(decoded);
    if (result != DecodeResult::decoded)
        image.pixels.clear();
    return result;
}

namespace {

// What the library would choose were the canvas the screen.
SDL_Surface* convertForCanvas(SDL_Surface* image, const SDL_PixelFormat& canvas)
{
    const bool redFirst = canvas.Rmask < canvas.Bmask;
    SDL_Surface* model = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, redFirst ? blueMask : redMask, greenMask,
                                              redFirst ? redMask : blueMask, alphaMask);
    if (!model)
        return nullptr;
    SDL_Surface* converted = SDL_ConvertSurface(image, model->format, image->flags & (SDL_SRCALPHA | SDL_RLEACCELOK));
    SDL_FreeSurface(model);
    return converted;
}

} // namespace

SDL_Surface* lentInCanvasFormat(const DecodedImage& image, const SDL_PixelFormat* canvas)
{
    const SDL_Surface* screen = SDL_GetVideoSurface();
    // The screen's own format is the library's to choose (SDL_DisplayFormatAlpha).
    if (!canvas || (screen && canvas == screen->format) || canvas->Rmask < canvas->Bmask
        || !isWorthShowing(image.width, image.height)
        || image.pixels.size() != size_t(image.width) * size_t(image.height))
        return nullptr;
    return SDL_CreateRGBSurfaceFrom(const_cast<Uint32*>(image.pixels.data()), image.width, image.height, 32,
                                    image.width * 4, redMask, greenMask, blueMask, alphaMask);
}

SDL_Surface* toDisplayFormat(const DecodedImage& image, const SDL_PixelFormat* canvas)
{
    if (!isWorthShowing(image.width, image.height)
        || image.pixels.size() != size_t(image.width) * size_t(image.height))
        return nullptr;
    // The surface borrows the pixels; the converted copy owns its own.
    SDL_Surface* borrowed = SDL_CreateRGBSurfaceFrom(const_cast<Uint32*>(image.pixels.data()), image.width,
                                                     image.height, 32, image.width * 4, redMask, greenMask,
                                                     blueMask, alphaMask);
    if (!borrowed)
        return nullptr;
    const SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_Surface* converted = !canvas || (screen && canvas == screen->format) ? SDL_DisplayFormatAlpha(borrowed)
                                                                            : convertForCanvas(borrowed, *canvas);
    SDL_FreeSurface(borrowed);
    return converted;
}
