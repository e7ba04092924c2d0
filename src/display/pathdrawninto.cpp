// The scene drawn straight into what the target shows: the library's
// screen where it is the canvas's size and format (or a palette, or the
// dummy driver's), the put's image where it is. Nothing to convert, scale
// or compare; the rows the frame changed go to the display.

#include "display/framepath.h"

#include <algorithm>

namespace {

// Rows drawn together: few enough that each group's runs of changed pieces
// leave out most of what stayed, enough that the draws stay few.
constexpr int drawnGroupRows = 16;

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
        // Each rectangle of changed pieces drawn within a clip of its own;
        // the rest of the surface keeps the last frame. What goes to the
        // display is the whole rows they are in.
        forEachChangedRectangle(*changed, 0, box.height, drawnGroupRows, 0, [&](const SDL_Rect& piece) {
            SDL_Rect clip = piece;
            SDL_SetClipRect(surface, &clip);
            draw(surface, 0);
            std::vector<Box>& bands = written[0];
            const int rowTop = box.y + piece.y, rowBottom = rowTop + piece.h;
            if (!bands.empty() && bands.back().y + bands.back().height >= rowTop)
                bands.back().height = std::max(bands.back().height, rowBottom - bands.back().y);
            else
                bands.push_back({box.x, rowTop, box.width, piece.h});
        });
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
