#pragma once

#include "images/opaquespans.h"

class TrialDecode;
struct DecodedImage;

#include <SDL.h>

#include <functional>
#include <string>

// One image file turned into a surface in the display's format, ready to be
// blitted every frame. A video mode must be set before a Sprite is made,
// because the image is converted to the screen's format at load time.
//
// The file is decoded in a short-lived child process (see trialload.h) and
// only its pixels reach the program. Loading never fails outward: a sprite
// whose file is missing, unreadable, too large to show or too large for the
// memory left is a valid object that reports isLoaded() false, has size 0
// and draws nothing. The reason goes to standard error as one line, its
// path escaped (printable.h); a load cut short by a quit request reports
// nothing.
class Sprite {
public:
    // How the converted image is drawn. The sprite's own opaque spans
    // (opaquespans.h) copy only each row's opaque pixels, with memcpy; the
    // picture is the same as a plain blit's. Run-length encoding does the
    // same inside the library's blit, which the classic library encodes at
    // the first blit and sdl12-compat ignores (a run-length encoded sprite
    // keeps its own spans there instead); on the classic library it costs
    // more than the own spans at the frame rate, where the caches are cold
    // at each frame. An image with partial alpha, or a target of another
    // format than the one converted for, is drawn by the library's blit
    // whatever is asked. Plain and run-length encoded are kept for
    // comparisons and measurements. The own spans alone are those spans
    // without the converted image (twice their size, in 32 bits),
    // freed once they are made: for a program that draws only onto targets
    // of the format converted for, as others then get nothing.
    enum class Blitting { runLengthEncoded, plain, opaqueSpans, opaqueSpansAlone };

    // colorKey asks for pure blue (0, 0, 255) to be transparent.
    Sprite(const std::string& path, bool colorKey, Blitting blitting = Blitting::opaqueSpans);
    // Converted for drawing onto surfaces of the `canvas` format instead of
    // the screen, the way the library converts for a screen of that format.
    // Null, or the screen's own format, means the screen. `abandon`, asked
    // while the file decodes, cuts the load short (the program is ending):
    // the sprite is not loaded, and nothing is reported.
    Sprite(const std::string& path, bool colorKey, const SDL_PixelFormat* canvas,
           Blitting blitting = Blitting::opaqueSpans, const std::function<bool()>& abandon = {});
    // The same from a trial load already under way (trialload.h), so that
    // several images decode side by side.
    Sprite(const std::string& path, TrialDecode& decoding, const SDL_PixelFormat* canvas, Blitting blitting,
           const std::function<bool()>& abandon);
    ~Sprite();

    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Draws the whole image with its top-left corner at (x, y), clipped to the
    // target's clip rectangle. Does nothing when the sprite is not loaded.
    void blit(SDL_Surface* target, int x, int y) const;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool isLoaded() const { return loaded; }
    // True when the sprite draws its own opaque spans onto targets of the
    // format it was converted for, rather than the library's blit.
    bool drawsOwnSpans() const { return !spans.empty(); }
    // True when drawing the image covers row y of it whole, whatever lay
    // beneath: each of its pixels is opaque. Only told of an image drawn
    // by its own spans; false for the others.
    bool coversRow(int y) const { return spans.rowWhole(y); }
    // True when row y of the image shows the same wherever it is drawn
    // along a row of its tiles (see OpaqueSpans::rowFlat). Only told of an
    // image drawn by its own spans; false for the others.
    bool rowFlat(int y) const { return spans.rowFlat(y); }
    // Row y's long stretches of pixels that look the same (see
    // OpaqueSpans::stretches). Only told of an image drawn by its own
    // spans; none for the others.
    OpaqueSpans::Stretches stretches(int y) const { return spans.stretches(y); }

private:
    void load(const std::string& path, TrialDecode& decoding, const SDL_PixelFormat* canvas, Blitting blitting,
              const std::function<bool()>& abandon);
    bool loadSpansAlone(const DecodedImage& image, const SDL_PixelFormat* canvas);

    SDL_Surface* surface; // null where the own spans alone draw it
    int width;
    int height;
    bool loaded;
    // Empty unless the image is drawn by its own spans.
    OpaqueSpans spans;
};
