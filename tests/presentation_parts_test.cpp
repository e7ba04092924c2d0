// Each path of the picture against a target of plain memory: what the
// chosen path writes into each box, and what it tells the target to show,
// frame after frame, with each vector path the processor has held to the
// scalar one bit for bit.

#include "base/screenmode.h"
#include "display/framepath.h"
#include "support/memorytarget.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using FormatCase = MemoryFormat;

const FormatCase formats[] = {
    canvasLikeFormat,
    xrgbFormat,
    {"Argb8888", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {"Xbgr8888", 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {"Rgb888", 24, 0xFF0000, 0xFF00, 0xFF, 0},
};

// Frame `frame` of a scene that moves as the real one does: a sky of rows
// that shift one row every other frame (so some frames leave them as they
// were), a band of noise that scrolls sideways, and a block that runs
// across. Drawn within the canvas's clip rectangle, a strip at `sceneTop`.
void drawTestFrame(SDL_Surface* canvas, int sceneTop, int frame)
{
    SDL_Rect clip;
    SDL_GetClipRect(canvas, &clip);
    const int runner = frame * 37 % screenWidth;
    for (int row = clip.y; row < clip.y + clip.h; ++row) {
        const int sceneRow = row + sceneTop;
        Uint16* pixels = reinterpret_cast<Uint16*>(static_cast<Uint8*>(canvas->pixels) + size_t(row) * canvas->pitch);
        for (int x = 0; x < screenWidth; ++x) {
            Uint32 value = Uint32(sceneRow + frame / 2) * 0x21u;
            if (sceneRow >= 400 && sceneRow < 460)
                value = ((Uint32(x + frame * 3) * 2654435761u) >> 7) ^ (Uint32(sceneRow) * 40503u);
            if (x >= runner && x < runner + 50 && sceneRow >= 100 && sceneRow < 180)
                value = 0xF81F;
            pixels[x] = Uint16(value);
        }
    }
}

void drawFrame(FramePath& path, FrameTarget& target, Bands& written, int frame)
{
    ASSERT_TRUE(target.open());
    path.drawAndPut([frame](SDL_Surface* canvas, int sceneTop) { drawTestFrame(canvas, sceneTop, frame); }, target,
                    written);
}

struct FrameRun {
    std::vector<std::vector<Uint8>> pictures; // the target after each frame
    std::vector<Bands> bands;
};

FrameRun runFrames(PathKind kind, VectorPath vectors, const FormatCase& format, int width, int height,
              const std::vector<Box>& boxes, int frames)
{
    MemoryTarget target(format, width, height, boxes);
    const std::unique_ptr<FramePath> path = makeFramePath(kind, target, vectors);
    EXPECT_TRUE(path);
    FrameRun run;
    for (int frame = 0; path && frame < frames; ++frame) {
        Bands written(boxes.size());
        drawFrame(*path, target, written, frame);
        run.pictures.push_back(target.bytes());
        run.bands.push_back(written);
    }
    return run;
}

struct Layout {
    const char* name;
    int width, height;
    std::vector<Box> boxes;
};

const Layout layouts[] = {
    {"TheCanvasItself", 800, 600, {{0, 0, 800, 600}}},
    {"FittedTo1080p", 1920, 1080, {{240, 0, 1440, 1080}}},
    {"ScaledDown", 640, 480, {{0, 0, 640, 480}}},
    {"OddSizes", 1021, 767, {{0, 1, 1021, 766}}},
    {"TwoMonitors", 3200, 1080, {{240, 0, 1440, 1080}, {1920, 28, 1280, 960}}},
    {"A4kWindow", 3840, 2160, {{0, 0, 3840, 2160}}},
};

} // namespace

// Both converting paths, in every format and layout, with each vector path
// the processor has: the same bytes in the target and the same bands as
// the scalar path, frame after frame; and the strips and the compare show
// the same picture.
TEST(FramePaths, EveryVectorPathWritesWhatTheScalarOneDoes)
{
    constexpr int frames = 4;
    for (const FormatCase& format : formats)
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(format.name) + " " + layout.name);
            auto run = [&](PathKind kind, VectorPath vectors) {
                return runFrames(kind, vectors, format, layout.width, layout.height, layout.boxes, frames);
            };
            const FrameRun strips = run(PathKind::strips, VectorPath::scalar);
            const FrameRun compared = run(PathKind::compared, VectorPath::scalar);
            ASSERT_EQ(strips.pictures.size(), size_t(frames));
            ASSERT_EQ(compared.pictures.size(), size_t(frames));
            for (int frame = 0; frame < frames; ++frame)
                EXPECT_TRUE(strips.pictures[size_t(frame)] == compared.pictures[size_t(frame)])
                    << "the compare shows another picture at frame " << frame;
            for (const VectorPath vectors : {VectorPath::sse2, VectorPath::ssse3, VectorPath::avx2}) {
                if (!processorHas(vectors))
                    continue;
                for (const PathKind kind : {PathKind::strips, PathKind::compared}) {
                    SCOPED_TRACE(std::string(nameOf(vectors)) + ", " + nameOf(kind));
                    const FrameRun& scalar = kind == PathKind::strips ? strips : compared;
                    const FrameRun vectored = run(kind, vectors);
                    ASSERT_EQ(vectored.pictures.size(), size_t(frames));
                    for (int frame = 0; frame < frames; ++frame) {
                        EXPECT_TRUE(vectored.pictures[size_t(frame)] == scalar.pictures[size_t(frame)])
                            << "frame " << frame;
                        const Bands& bands = vectored.bands[size_t(frame)];
                        const Bands& scalarBands = scalar.bands[size_t(frame)];
                        ASSERT_EQ(bands.size(), scalarBands.size());
                        for (size_t box = 0; box < bands.size(); ++box)
                            EXPECT_EQ(bands[box].size(), scalarBands[box].size())
                                << "frame " << frame << ", box " << box;
                    }
                }
            }
        }
}

// Strips write every row of every box at each frame; the compare writes
// all of the first frame, then only the rows that changed, and nothing at
// all for a frame the same as the one before.
TEST(FramePaths, TellWhatTheyWrote)
{
    const std::vector<Box> boxes = {{240, 0, 1440, 1080}};
    for (const PathKind kind : {PathKind::strips, PathKind::compared}) {
        SCOPED_TRACE(nameOf(kind));
        MemoryTarget target(formats[1], 1920, 1080, boxes, true);
        const std::unique_ptr<FramePath> path = makeFramePath(kind, target);
        ASSERT_TRUE(path);
        // Frame 1 differs from frame 0 in the noise's and the runner's rows
        // alone; then frame 1 again.
        std::vector<int> rows;
        for (const int frame : {0, 1, 1}) {
            Bands written(1);
            drawFrame(*path, target, written, frame);
            int count = 0;
            for (const Box& band : written[0]) {
                EXPECT_EQ(band.width, 1440) << "the box's rows go whole";
                count += band.height;
            }
            rows.push_back(count);
        }
        if (kind == PathKind::strips) {
            EXPECT_EQ(rows, (std::vector<int>{1080, 1080, 1080}));
        } else {
            EXPECT_EQ(rows[0], 1080);
            EXPECT_GT(rows[1], 0);
            EXPECT_LT(rows[1], 1080 / 2);
            EXPECT_EQ(rows[2], 0) << "a frame like the last one wrote rows";
        }
    }
}

// Drawn into the target: the scene's own drawing lands in its surface as
// it is, and the whole box is told written.
TEST(FramePaths, DrawnIntoTheTargetIsTheDrawingItself)
{
    MemoryTarget target(formats[0], screenWidth, screenHeight, {{0, 0, screenWidth, screenHeight}}, false, true);
    ASSERT_EQ(choosePath(target), PathKind::drawnInto);
    const std::unique_ptr<FramePath> path = makeFramePath(PathKind::drawnInto, target);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->canvasFormat(), target.surface->format);
    Bands written(1);
    drawFrame(*path, target, written, 3);
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(written[0].size(), 1u);
    EXPECT_EQ(written[0][0].width, screenWidth);
    EXPECT_EQ(written[0][0].height, screenHeight);
    const CanvasSurface expected = makeCanvas(screenHeight);
    drawTestFrame(expected.get(), 0, 3);
    for (int y = 0; y < screenHeight; ++y)
        ASSERT_EQ(0, std::memcmp(static_cast<Uint8*>(expected->pixels) + size_t(y) * expected->pitch,
                                 static_cast<Uint8*>(target.surface->pixels) + size_t(y) * target.surface->pitch,
                                 size_t(screenWidth) * 2))
            << "row " << y;
}

// Which path each target gets: drawn into where it can be; compared only
// where every box is scaled up far enough for the compare to pay.
TEST(FramePaths, AreChosenByWhatTheTargetIs)
{
    const struct {
        const char* name;
        int format; // into formats[]
        std::vector<Box> boxes;
        PathKind path;
    } cases[] = {
        {"800x600 in 32 bits", 1, {{0, 0, 800, 600}}, PathKind::strips},
        {"1440x1080 in 32 bits", 1, {{240, 0, 1440, 1080}}, PathKind::strips},
        {"1920x1080 in 32 bits", 1, {{0, 0, 1920, 1080}}, PathKind::compared},
        {"1920x1080 in 16 bits", 0, {{0, 0, 1920, 1080}}, PathKind::strips},
        {"4k in 16 bits", 0, {{0, 0, 3840, 2160}}, PathKind::compared},
        {"a large and a small monitor", 1, {{0, 0, 1920, 1080}, {1920, 0, 1280, 960}}, PathKind::strips},
        {"two large monitors", 1, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}, PathKind::compared},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0, height = 0;
        for (const Box& box : c.boxes)
            width = std::max(width, box.x + box.width), height = std::max(height, box.y + box.height);
        const MemoryTarget target(formats[c.format], width, height, c.boxes);
        EXPECT_STREQ(nameOf(choosePath(target)), nameOf(c.path));
    }
}
