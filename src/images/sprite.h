#pragma once

#include "images/opaquespans.h"

#include <SDL.h>

#include <string>

// One image file turned into a surface in the display's format, ready to be
// blitted every frame. A video mode must be set before a Sprite is made,
// because the image is converted to the screen's format at load time.
//
// The file is decoded in a short-lived child process (see trialload.h) and
// only its pixels reach the program. Loading never fails outward: a sprite
// whose file is missing, unreadable or too large to show is a valid object
// that reports isLoaded() false, has size 0 and draws nothing. The reason
// goes to standard error as one line; a load cut short by a quit request
// reports nothing.
class Sprite {
public:
    // How the converted image is drawn. Run-length encoding stores each
    // row's transparent and opaque runs so that a blit only copies the opaque
    // pixels; the picture is the same as a plain blit's. The classic library
    // encodes the runs itself at the first blit; sdl12-compat ignores that
    // request, so there the sprite keeps its own opaque spans (opaquespans.h)
    // instead. opaqueSpans asks for the sprite's own spans on either library.
    // An image with partial alpha, or a target of another format than the
    // one converted for, is drawn by the library's blit whatever is asked.
    // Plain is kept for comparisons and measurements.
    enum class Blitting { runLengthEncoded, plain, opaqueSpans };

    // colorKey asks for pure blue (0, 0, 255) to be transparent.
    Sprite(const std::string& path, bool colorKey, Blitting blitting = Blitting::runLengthEncoded);
    // Converted for drawing onto surfaces of the `canvas` format instead of
    // the screen, the way the library converts for a screen of that format.
    // Null, or the screen's own format, means the screen.
    Sprite(const std::string& path, bool colorKey, const SDL_PixelFormat* canvas,
           Blitting blitting = Blitting::runLengthEncoded);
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

private:
    SDL_Surface* surface;
    int width;
    int height;
    bool loaded;
    // Empty unless the image is drawn by its own spans.
    OpaqueSpans spans;
};
