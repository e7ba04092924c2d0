// The whole canvas drawn at each frame and compared with the one put last,
// which the target still shows: only the pieces of rows that changed are
// written, and only the rows they are in go to the display. Pays where the
// boxes are scaled up far (worthComparing): the writes it saves cost more
// than the compare and the whole canvas's trip through memory.

#include "display/framepath.h"

#include "base/screenmode.h"

#include <utility>

namespace {

class ComparedFrames : public FramePath {
public:
    ComparedFrames(CanvasSurface drawn, CanvasSurface shown, const FrameTarget& target, VectorPath vectors)
        : drawn(std::move(drawn)), shown(std::move(shown)), copy(target, *this->drawn->format, vectors)
    {
    }

    const SDL_PixelFormat* canvasFormat() const override { return drawn->format; }

    void drawAndPut(const DrawFrame& draw, FrameTarget& target, Bands& written, const RowMask* changed) override
    {
        // Drawn whole: the next frame is compared with all of it. Rows the
        // frame left as they were are not even compared.
        draw(drawn.get(), 0);
        const CanvasPixels canvas{static_cast<const Uint8*>(drawn->pixels), drawn->pitch, drawn->w, drawn->h, 0,
                                  shownKnown ? changed : nullptr};
        // Until a frame has been put, the target shows none of the canvas.
        copy.put(canvas, target, shownKnown ? static_cast<const Uint8*>(shown->pixels) : nullptr, written);
        // The canvas just put is what the target shows; the next frame is
        // drawn on the other.
        std::swap(drawn, shown);
        shownKnown = true;
    }

private:
    CanvasSurface drawn;
    CanvasSurface shown;
    bool shownKnown = false;
    CanvasCopy copy;
};

} // namespace

std::unique_ptr<FramePath> comparedFrames(const FrameTarget& target, VectorPath vectors)
{
    CanvasSurface drawn = makeCanvas(screenHeight), shown = makeCanvas(screenHeight);
    if (!drawn || !shown)
        return nullptr;
    return std::make_unique<ComparedFrames>(std::move(drawn), std::move(shown), target, vectors);
}
