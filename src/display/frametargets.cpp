#include "display/frametargets.h"

#include "base/screenmode.h"
#include "display/x11put.h"

LibraryScreen::LibraryScreen(SDL_Surface* screen, std::vector<Box> boxes, bool drawnInto, bool showsWhole)
    : screen(screen), where(std::move(boxes)), drawnInto(drawnInto), showsWhole(showsWhole)
{
}

bool LibraryScreen::open()
{
    locked = SDL_MUSTLOCK(screen);
    if (locked && SDL_LockSurface(screen) < 0) {
        locked = false;
        return false;
    }
    return true;
}

ScreenPixels LibraryScreen::pixels(size_t)
{
    return {static_cast<Uint8*>(screen->pixels), screen->pitch, screen->format->BytesPerPixel};
}

void LibraryScreen::show(const Bands& written, bool everything)
{
    if (locked)
        SDL_UnlockSurface(screen);
    locked = false;
    // The display's copy follows the area put, and about half of the scene
    // stays the same from frame to frame: only the bands written go, but
    // all of the screen after a mode change (the black around the box too).
    // sdl12-compat presents its whole window at each update anyway, and may
    // leave an update of a few rectangles unshown until the next one.
    if (everything || showsWhole || (screen->flags & SDL_DOUBLEBUF)) {
        SDL_Flip(screen);
        return;
    }
    rects.clear();
    for (const std::vector<Box>& bands : written)
        for (const Box& band : bands)
            rects.push_back({Sint16(band.x), Sint16(band.y), Uint16(band.width), Uint16(band.height)});
    // Called with no rectangle too: the frame still ends here.
    SDL_UpdateRects(screen, int(rects.size()), rects.data());
}

ProgramsPut::ProgramsPut(WindowPut& put, const std::vector<Box>& shownIn) : put(put)
{
    for (const Box& box : shownIn)
        imageBoxes.push_back(Box{0, 0, box.width, box.height});
    const SDL_PixelFormat& format = put.format();
    const bool canvasFormat = format.BitsPerPixel == screenDepth && format.Rmask == 0xF800 && format.Gmask == 0x07E0
                              && format.Bmask == 0x001F && format.Amask == 0;
    if (imageBoxes.size() == 1 && imageBoxes[0].width == screenWidth && imageBoxes[0].height == screenHeight
        && canvasFormat) {
        const ScreenPixels image = put.pixels(0);
        imageCanvas.reset(SDL_CreateRGBSurfaceFrom(image.pixels, screenWidth, screenHeight, screenDepth, image.pitch,
                                                   0xF800, 0x07E0, 0x001F, 0));
    }
}

const SDL_PixelFormat& ProgramsPut::format() const
{
    return put.format();
}

ScreenPixels ProgramsPut::pixels(size_t box)
{
    return put.pixels(box);
}

void ProgramsPut::show(const Bands& written, bool everything)
{
    if (everything)
        put.putAll();
    else
        put.put(written);
}
