// The scene drawn straight into what the target shows: the library's
// screen where it is the canvas's size and format (or a palette, or the
// dummy driver's), the put's image where it is. Nothing to convert, scale
// or compare; the rows the frame changed go to the display.

#include "display/framepath.h"

namespace {

class DrawnIntoTarget : public FramePath {
public:
    explicit DrawnIntoTarget(const SDL_PixelFormat* format) : format(format) {}

    const SDL_PixelFormat* canvasFormat() const override { return format; }

    void drawAndPut(const DrawFrame& draw, FrameTarget& target, Bands& written, const RowMask* changed) override
    {
        SDL_Surface* surface = target.drawable();
        const Box box = target.boxes().front();
        written.assign(1, {});
        if (!changed) {
            draw(surface, 0);
            written[0].push_back(box);
            return;
        }
        // Each run of changed rows drawn within a clip of its own, and
        // told written; the rest of the surface keeps the last frame.
        for (int top = 0; top < box.height;) {
            if (!(*changed)[size_t(top)]) {
                ++top;
                continue;
            }
            int end = top + 1;
            while (end < box.height && (*changed)[size_t(end)])
                ++end;
            SDL_Rect clip = {0, Sint16(top), Uint16(box.width), Uint16(end - top)};
            SDL_SetClipRect(surface, &clip);
            draw(surface, 0);
            written[0].push_back({box.x, box.y + top, box.width, end - top});
            top = end;
        }
        SDL_SetClipRect(surface, nullptr);
    }

private:
    const SDL_PixelFormat* format;
};

} // namespace

std::unique_ptr<FramePath> drawnIntoTarget(const FrameTarget& target)
{
    const SDL_Surface* surface = target.drawable();
    return surface ? std::make_unique<DrawnIntoTarget>(surface->format) : nullptr;
}
