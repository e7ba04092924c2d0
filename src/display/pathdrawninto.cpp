// The scene drawn straight into what the target shows: the library's
// screen where it is the canvas's size and format (or a palette, or the
// dummy driver's), the put's image where it is. Nothing to convert, scale
// or compare; the whole box goes to the display.

#include "display/framepath.h"

namespace {

class DrawnIntoTarget : public FramePath {
public:
    explicit DrawnIntoTarget(const SDL_PixelFormat* format) : format(format) {}

    const SDL_PixelFormat* canvasFormat() const override { return format; }

    void drawAndPut(const DrawFrame& draw, FrameTarget& target, Bands& written) override
    {
        draw(target.drawable(), 0);
        written.assign(1, {target.boxes().front()});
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
