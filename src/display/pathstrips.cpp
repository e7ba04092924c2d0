// The canvas drawn and put a strip at a time: each strip is put into every
// box while it is still in the caches, and the next is drawn over it, so no
// canvas of the whole frame goes to memory and back. Every pixel of the
// boxes is written at each frame.

#include "display/framepath.h"

#include "base/screenmode.h"

#include <algorithm>

namespace {

// Rows of the scene in a strip: few enough for the strip to stay in the
// processor's first cache.
constexpr int stripRows = 30;

class StripByStrip : public FramePath {
public:
    StripByStrip(CanvasSurface strip, const FrameTarget& target, VectorPath vectors)
        : strip(std::move(strip)), copy(target, *this->strip->format, vectors),
          reach(putReach(target.format().BytesPerPixel))
    {
    }

    const SDL_PixelFormat* canvasFormat() const override { return strip->format; }

    void drawAndPut(const DrawFrame& draw, FrameTarget& target, Bands& written, const RowMask* changed) override
    {
        for (int top = 0; top < screenHeight; top += stripRows) {
            const int rows = std::min(stripRows, screenHeight - top);
            // Only the pieces the frame changed are drawn (and then put); a
            // strip the frame left as it was is not drawn at all.
            if (changed) {
                bool any = false;
                forEachChangedRectangle(*changed, top, top + rows, rows, reach, [&](const SDL_Rect& piece) {
                    SDL_Rect clip = {piece.x, Sint16(piece.y - top), piece.w, piece.h};
                    SDL_SetClipRect(strip.get(), &clip);
                    draw(strip.get(), top);
                    any = true;
                });
                if (!any)
                    continue;
            } else {
                SDL_Rect clip = {0, 0, Uint16(screenWidth), Uint16(rows)};
                SDL_SetClipRect(strip.get(), &clip);
                draw(strip.get(), top);
            }
            const CanvasPixels canvas{static_cast<const Uint8*>(strip->pixels), strip->pitch, screenWidth, rows, top,
                                      changed};
            copy.put(canvas, target, nullptr, written);
        }
        SDL_SetClipRect(strip.get(), nullptr);
    }

private:
    CanvasSurface strip;
    CanvasCopy copy;
    int reach; // pieces drawn beyond the changed ones, which the put may read
};

} // namespace

std::unique_ptr<FramePath> stripByStrip(const FrameTarget& target, VectorPath vectors)
{
    CanvasSurface strip = makeCanvas(stripRows);
    if (!strip)
        return nullptr;
    return std::make_unique<StripByStrip>(std::move(strip), target, vectors);
}
