#pragma once

#include <SDL.h>

#include <vector>

// Turning image bytes into a surface the screen can draw, in two halves:
// decoding, which runs the image library over the file, and conversion to the
// display's format. The trial load (trialload.h) runs the first half in a
// child process and hands the pixels back; the fuzzer runs both directly.

// An image as plain pixels: one 32-bit ARGB value each (alpha in the top
// byte, 0 transparent), row after row with no padding.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<Uint32> pixels;
};

// The largest image the program shows. The scene is 800 x 600 and a layer
// tiles sideways, so a wider layer only lengthens its period and rows below
// the screen never show: 4 Mi pixels (over eight screens, a panorama of
// 8192 x 512, or 2048 x 2048) is more than any layer or sprite needs, and
// keeps each 32-bit copy of an image at 16 MiB. A side longer than 8192
// is refused too: SDL 1.2 keeps a row's length in bytes in 16 bits.
constexpr int maxImageSide = 8192;
constexpr long maxImagePixels = 4L * 1024 * 1024;

bool isWorthShowing(int width, int height);

// The image library, and with it the format libraries (PNG, JPEG, TIFF,
// WebP and theirs), is opened where images are decoded, not linked into the
// executable: the program decodes in children of its own (trialload.h), and
// would otherwise hold their pages (some 0.6 MiB) all the run. Opens it, once
// for all (decodeImage opens it too): false when it cannot be.
bool openImageLibrary();

enum class DecodeResult {
    decoded,
    unreadable,
    // Larger than the bounds above (width and height tell the size), or too
    // large to decode within the memory there was (width and height are 0).
    tooLarge,
};

// Decodes an image of any format the image library reads, from where
// `source` stands (null: unreadable); does not close it. TGA, which has no
// mark of its own, is tried where no other format claims the bytes. Fully
// transparent pixels are 0. With `colorKey`, pure blue (0, 0, 255) becomes
// transparent; a colour key the file sets itself is kept otherwise.
DecodeResult decodeImage(SDL_RWops* source, bool colorKey, DecodedImage& image);

// The pixels in the display's format with alpha, or null. A video mode must
// be set. The caller frees the surface. With a `canvas` format other than
// the screen's, the pixels are converted as the library would for a screen
// of that format: 32 bits with alpha, in the canvas's channel order.
SDL_Surface* toDisplayFormat(const DecodedImage& image, const SDL_PixelFormat* canvas = nullptr);

// Where the decoded pixels already are what toDisplayFormat makes of them
// (for a canvas other than the screen's, with red in the high bits), a
// surface that borrows them, to be freed before the image; null otherwise.
SDL_Surface* lentInCanvasFormat(const DecodedImage& image, const SDL_PixelFormat* canvas);
