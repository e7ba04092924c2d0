// The presenter's choices and pixels, without a display: the video mode for
// each kind of display, the conversion of canvas pixels against the
// library's own, and the scaled copy into a box of a screen.

#include "display/pixelcopy.h"
#include "display/videomode.h"
#include "scene/scene.h"
#include "display/sdlcompat.h"
#include "images/sprite.h"

#include "support/surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using OwnedSurface = std::unique_ptr<SDL_Surface, SurfaceFree>;

struct ScreenFormat {
    const char* name;
    int bitsPerPixel;
    Uint32 red, green, blue;
};

const ScreenFormat rgb565{"Rgb565", 16, 0xF800, 0x07E0, 0x001F};
const ScreenFormat bgr565{"Bgr565", 16, 0x001F, 0x07E0, 0xF800};
const ScreenFormat rgb555{"Rgb555", 16, 0x7C00, 0x03E0, 0x001F};
const ScreenFormat xrgb8888{"Xrgb8888", 32, 0xFF0000, 0x00FF00, 0x0000FF};
const ScreenFormat xbgr8888{"Xbgr8888", 32, 0x0000FF, 0x00FF00, 0xFF0000};
const ScreenFormat rgb888{"Rgb888", 24, 0xFF0000, 0x00FF00, 0x0000FF};

DisplayFormat trueColour(const ScreenFormat& format)
{
    return {format.bitsPerPixel, format.red, format.green, format.blue, false};
}
const DisplayFormat palette8{8, 0, 0, 0, true};

OwnedSurface surfaceOf(const ScreenFormat& format, int width, int height)
{
    return OwnedSurface(
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, format.bitsPerPixel, format.red, format.green, format.blue, 0));
}

Uint32 rawPixel(const SDL_Surface* surface, int x, int y)
{
    const Uint8* at = static_cast<const Uint8*>(surface->pixels) + size_t(y) * surface->pitch
                      + size_t(x) * surface->format->BytesPerPixel;
    Uint32 value = 0;
    std::memcpy(&value, at, surface->format->BytesPerPixel); // little-endian, as the machines we run on
    return value;
}

// --- The video mode ----------------------------------------------------

struct ModeCase {
    const char* name;
    DisplayFormat display;
    std::optional<WindowSize> window;
    bool plain;
    VideoModeRequest expected;
    bool compatLayer = false;
    std::optional<WindowSize> desktop = {};
};

const VideoModeRequest specified{Presentation::direct, 800, 600, 16, SDL_FULLSCREEN};

TEST(Presenter, ChoosesTheVideoModeFromTheDisplaysOwnFormat)
{
    const ModeCase cases[] = {
        {"5-6-5", trueColour(rgb565), {}, false, specified},
        {"5-6-5, blue first", trueColour(bgr565), {}, false, specified},
        // The library draws into a 15-bit display's 5-5-5 pixels itself.
        {"15-bit", trueColour(rgb555), {}, false, specified},
        {"8-8-8 in 32 bits", trueColour(xrgb8888), {}, false, {Presentation::converted, 800, 600, 32, SDL_FULLSCREEN}},
        {"8-8-8 in 32 bits, red first", trueColour(xbgr8888), {}, false,
         {Presentation::converted, 800, 600, 32, SDL_FULLSCREEN}},
        {"8-8-8 in 24 bits", trueColour(rgb888), {}, false, {Presentation::converted, 800, 600, 24, SDL_FULLSCREEN}},
        {"8-bit palette", palette8, {}, false, specified},
        {"plain on 8-8-8", trueColour(xrgb8888), {}, true, specified},
        // Screensaver mode: windowed, at the window's size.
        {"window on 8-8-8", trueColour(xrgb8888), WindowSize{1920, 1080}, false,
         {Presentation::fitted, 1920, 1080, 32, 0}},
        {"window on 5-6-5", trueColour(rgb565), WindowSize{725, 407}, false, {Presentation::fitted, 725, 407, 16, 0}},
        {"window on a palette", palette8, WindowSize{640, 480}, false, {Presentation::fitted, 640, 480, 16, 0}},
        {"window, plain", trueColour(xrgb8888), WindowSize{1920, 1080}, true, specified},
        // sdl12-compat tells 8-8-8 for every display, and converts full screens itself.
        {"sdl12-compat", trueColour(xrgb8888), {}, false, specified, true},
        {"window on sdl12-compat", trueColour(xrgb8888), WindowSize{725, 407}, false,
         {Presentation::fitted, 725, 407, 32, 0}, true},
        // Full screen never changes the display's resolution: on a desktop
        // of another size it is a full screen of the desktop's size, the
        // scene fitted, on either library.
        {"sdl12-compat on a 1280 x 1024 desktop", trueColour(xrgb8888), {}, false,
         {Presentation::fitted, 1280, 1024, 32, SDL_FULLSCREEN}, true, WindowSize{1280, 1024}},
        {"sdl12-compat on a 640 x 480 desktop at depth 16", trueColour(rgb565), {}, false,
         {Presentation::fitted, 640, 480, 16, SDL_FULLSCREEN}, true, WindowSize{640, 480}},
        {"sdl12-compat on an 800 x 600 desktop", trueColour(xrgb8888), {}, false, specified, true,
         WindowSize{800, 600}},
        {"sdl12-compat in a window, any desktop", trueColour(xrgb8888), WindowSize{725, 407}, false,
         {Presentation::fitted, 725, 407, 32, 0}, true, WindowSize{1920, 1080}},
        {"sdl12-compat, plain", trueColour(xrgb8888), {}, true, specified, true, WindowSize{1920, 1080}},
        {"classic library on a 1920 x 1080 desktop", trueColour(xrgb8888), {}, false,
         {Presentation::fitted, 1920, 1080, 32, SDL_FULLSCREEN}, false, WindowSize{1920, 1080}},
        {"classic library on a 1280 x 1024 desktop at depth 16", trueColour(rgb565), {}, false,
         {Presentation::fitted, 1280, 1024, 16, SDL_FULLSCREEN}, false, WindowSize{1280, 1024}},
        {"classic library on a 640 x 480 desktop in 24 bits", trueColour(rgb888), {}, false,
         {Presentation::fitted, 640, 480, 24, SDL_FULLSCREEN}, false, WindowSize{640, 480}},
        {"classic library on a paletted 1024 x 768 desktop", palette8, {}, false,
         {Presentation::fitted, 1024, 768, 16, SDL_FULLSCREEN}, false, WindowSize{1024, 768}},
        {"classic library on an 800 x 600 desktop", trueColour(xrgb8888), {}, false,
         {Presentation::converted, 800, 600, 32, SDL_FULLSCREEN}, false, WindowSize{800, 600}},
        {"classic library on an 800 x 600 desktop at depth 16", trueColour(rgb565), {}, false, specified, false,
         WindowSize{800, 600}},
        {"classic library in a window, any desktop", trueColour(xrgb8888), WindowSize{725, 407}, false,
         {Presentation::fitted, 725, 407, 32, 0}, false, WindowSize{1920, 1080}},
        {"classic library, plain", trueColour(xrgb8888), {}, true, specified, false, WindowSize{1920, 1080}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoModeRequest chosen = chooseVideoMode(c.display, c.window, c.plain, c.compatLayer, c.desktop);
        EXPECT_EQ(chosen.presentation, c.expected.presentation);
        EXPECT_EQ(chosen.width, c.expected.width);
        EXPECT_EQ(chosen.height, c.expected.height);
        EXPECT_EQ(chosen.bitsPerPixel, c.expected.bitsPerPixel);
        EXPECT_EQ(chosen.flags, c.expected.flags);
    }
}

// --- Pixels --------------------------------------------------------------

OwnedSurface canvasSurface(int width, int height)
{
    return surfaceOf(rgb565, width, height);
}

// Every one of the 65536 canvas pixel values, converted by the presenter,
// is what the library's own blit (the one that shows its 16-bit screen on
// a deeper display) makes of it.
TEST(Presenter, ConvertsEveryPixelValueAsTheLibraryDoes)
{
    if (linkedToCompatLayer())
        GTEST_SKIP() << "sdl12-compat widens 5-6-5 its own way (its full screens stay at 16 bits)";
    OwnedSurface allValues = canvasSurface(256, 256);
    for (int value = 0; value < 65536; ++value)
        static_cast<Uint16*>(allValues->pixels)[value] = Uint16(value); // pitch 512: no padding
    for (const ScreenFormat& format : {xrgb8888, xbgr8888, rgb888, rgb555, rgb565, bgr565}) {
        SCOPED_TRACE(format.name);
        OwnedSurface byLibrary = surfaceOf(format, 256, 256);
        ASSERT_EQ(SDL_BlitSurface(allValues.get(), nullptr, byLibrary.get(), nullptr), 0);
        const PixelConverter convert(*allValues->format, *byLibrary->format);
        int differing = 0;
        for (int value = 0; value < 65536 && differing < 5; ++value) {
            const Uint32 expected = rawPixel(byLibrary.get(), value % 256, value / 256);
            if (convert(Uint16(value)) != expected && ++differing) {
                ADD_FAILURE() << std::hex << "0x" << value << " becomes 0x" << convert(Uint16(value)) << ", not 0x"
                              << expected;
            }
        }
    }
}

// Put on a screen of the canvas's size, every value becomes what the
// converter makes of it, whichever way the put converts a row (the vector
// code of the common 8-8-8 screens, with alpha or without, or the general one).
TEST(Presenter, PutsEveryPixelValueAsTheConverterMakesIt)
{
    OwnedSurface canvas = canvasSurface(screenWidth, screenHeight);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            reinterpret_cast<Uint16*>(static_cast<Uint8*>(canvas->pixels) + size_t(y) * canvas->pitch)[x] =
                Uint16(y * screenWidth + x);
    const struct {
        const char* name;
        Uint32 red, green, blue, alpha;
    } formats[] = {{"Xrgb8888", 0xFF0000, 0xFF00, 0xFF, 0},
                   {"Argb8888", 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                   {"Xbgr8888", 0xFF, 0xFF00, 0xFF0000, 0},
                   {"10-10-10", 0x3FF00000, 0xFFC00, 0x3FF, 0}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        OwnedSurface screen(SDL_CreateRGBSurface(SDL_SWSURFACE, screenWidth, screenHeight, 32, format.red,
                                                 format.green, format.blue, format.alpha));
        const PixelConverter convert(*canvas->format, *screen->format);
        putCanvas({static_cast<const Uint8*>(canvas->pixels), canvas->pitch, canvas->w, canvas->h},
                  {static_cast<Uint8*>(screen->pixels), screen->pitch, 4},
                  placeCanvas(screenWidth, screenHeight, {0, 0, screenWidth, screenHeight}), convert, nullptr);
        int differing = 0;
        for (int y = 0; y < screenHeight && differing < 5; ++y)
            for (int x = 0; x < screenWidth && differing < 5; ++x) {
                const Uint32 expected = convert(Uint16(rawPixel(canvas.get(), x, y)));
                if (rawPixel(screen.get(), x, y) != expected && ++differing)
                    ADD_FAILURE() << "at " << x << "," << y << std::hex << ": 0x" << rawPixel(screen.get(), x, y)
                                  << ", not 0x" << expected;
            }
    }
}

OwnedSurface randomCanvas(unsigned seed)
{
    OwnedSurface canvas = canvasSurface(screenWidth, screenHeight);
    std::mt19937 random(seed);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            reinterpret_cast<Uint16*>(static_cast<Uint8*>(canvas->pixels) + size_t(y) * canvas->pitch)[x] =
                Uint16(random());
    return canvas;
}

// The canvas's pixels as they are, to tell a later put what the screen shows.
std::vector<Uint8> pixelsOf(const SDL_Surface* canvas)
{
    const Uint8* pixels = static_cast<const Uint8*>(canvas->pixels);
    return {pixels, pixels + size_t(canvas->h) * canvas->pitch};
}

// With `shown`, what the screen shows (empty: not known), which the put
// then makes the canvas.
void put(const SDL_Surface* canvas, SDL_Surface* screen, const Box& box, std::vector<Uint8>* shown = nullptr)
{
    putCanvas({static_cast<const Uint8*>(canvas->pixels), canvas->pitch, canvas->w, canvas->h},
              {static_cast<Uint8*>(screen->pixels), screen->pitch, screen->format->BytesPerPixel},
              placeCanvas(screenWidth, screenHeight, box), PixelConverter(*canvas->format, *screen->format),
              shown && !shown->empty() ? shown->data() : nullptr);
    if (shown)
        *shown = pixelsOf(canvas);
}

// Scaled up by two into a box away from the screen's corner: every canvas
// pixel becomes a 2 x 2 block of its converted value (as the test above
// checks the converter), and nothing outside the box is touched. Screens of
// 2, 3 and 4 bytes per pixel.
TEST(Presenter, PutsTheCanvasIntoItsBoxInWholeBlocks)
{
    OwnedSurface canvas = randomCanvas(7);
    const Box box{10, 6, 1600, 1200};
    const Uint32 untouched = 0x5A5A5A;
    for (const ScreenFormat& format : {xrgb8888, rgb888, rgb565}) {
        SCOPED_TRACE(format.name);
        OwnedSurface screen = surfaceOf(format, box.x + box.width + 7, box.y + box.height + 5);
        const PixelConverter convert(*canvas->format, *screen->format);
        const Uint32 marker = untouched & (format.red | format.green | format.blue);
        SDL_FillRect(screen.get(), nullptr, marker);

        put(canvas.get(), screen.get(), box);
        int differing = 0;
        for (int y = 0; y < screen->h && differing < 5; ++y)
            for (int x = 0; x < screen->w && differing < 5; ++x) {
                const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                const Uint32 expected =
                    inside ? convert(Uint16(rawPixel(canvas.get(), (x - box.x) / 2, (y - box.y) / 2))) : marker;
                if (rawPixel(screen.get(), x, y) != expected && ++differing) {
                    ADD_FAILURE() << "at " << x << "," << y << (inside ? " inside" : " outside") << " the box";
                }
            }
    }
}

// Every pixel of the box shows the converted canvas pixel under its centre,
// and nothing around it changes: at the scales of common screens, odd ones
// and scaled down, in boxes at odd columns (so the blocks of the vector
// copy start anywhere in a screen row), for each pixel size; also when
// only a few pieces changed, whose spans start and end inside blocks.
TEST(Presenter, ScalesEveryPixelToTheNearestCanvasPixel)
{
    const Box boxes[] = {{240, 0, 1440, 1080}, {0, 32, 1280, 960}, {3, 1, 2880, 2160}, {7, 2, 1001, 751},
                         {91, 0, 542, 407},    {5, 5, 801, 601}};
    const Uint32 untouched = 0x5A5A5A;
    for (const ScreenFormat& format : {xrgb8888, rgb565, rgb888}) {
        for (const Box& box : boxes) {
            SCOPED_TRACE(std::string(format.name) + " " + std::to_string(box.width) + "x" + std::to_string(box.height));
            const Placement placement = placeCanvas(screenWidth, screenHeight, box);
#if defined(__x86_64__)
            // The blocks' shuffles are what is tried here, wherever they can be.
            if (__builtin_cpu_supports("ssse3")) {
                EXPECT_EQ(placement.shuffles4.empty(), box.width < screenWidth);
            }
#endif
            OwnedSurface canvas = randomCanvas(23);
            OwnedSurface screen = surfaceOf(format, box.x + box.width + 3, box.y + box.height + 2);
            const Uint32 marker = untouched & (format.red | format.green | format.blue);
            SDL_FillRect(screen.get(), nullptr, marker);
            std::vector<Uint8> shown;
            put(canvas.get(), screen.get(), box, &shown);
            // Lone changed pixels: pieces of their own amid unchanged ones.
            for (const Point& at : {Point{33, 0}, Point{401, 300}, Point{799, 599}, Point{0, 599}})
                reinterpret_cast<Uint16*>(static_cast<Uint8*>(canvas->pixels) + size_t(at.y) * canvas->pitch)[at.x] ^=
                    0xFFFF;
            put(canvas.get(), screen.get(), box, &shown);

            const PixelConverter convert(*canvas->format, *screen->format);
            int differing = 0;
            for (int y = 0; y < screen->h && differing < 5; ++y)
                for (int x = 0; x < screen->w && differing < 5; ++x) {
                    const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                    const Uint32 expected =
                        inside ? convert(Uint16(rawPixel(canvas.get(), placement.columns[size_t(x - box.x)],
                                                         placement.rows[size_t(y - box.y)])))
                               : marker;
                    if (rawPixel(screen.get(), x, y) != expected && ++differing)
                        ADD_FAILURE() << "at " << x << "," << y << (inside ? " inside" : " outside") << " the box";
                }
        }
    }
}

// Only what changed since the last frame is written again, and the screen
// ends up exactly as if the whole canvas had been put on it: at the same
// size, scaled up, scaled down, for each pixel size.
TEST(Presenter, PutsOnlyWhatChangedAndShowsTheSameAsAWholePut)
{
    struct Case {
        ScreenFormat format;
        int width, height;
    };
    for (const Case& c : {Case{xrgb8888, 800, 600}, Case{xrgb8888, 1920, 1080}, Case{rgb888, 725, 407},
                          Case{rgb565, 1280, 1024}, Case{rgb565, 800, 600}}) {
        SCOPED_TRACE(std::string(c.format.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const Box box = fitScene({c.width, c.height});
        OwnedSurface canvas = randomCanvas(11);
        OwnedSurface screen = surfaceOf(c.format, c.width, c.height);
        std::vector<Uint8> shown;
        put(canvas.get(), screen.get(), box, &shown);

        // A sprite-sized patch, a few lone pixels, and the canvas's last
        // pixel; then the patch goes back to what was there before it.
        OwnedSurface before = randomCanvas(11);
        SDL_Rect patch{Sint16(301), Sint16(205), 64, 44};
        SDL_FillRect(canvas.get(), &patch, 0xFFFF);
        for (const Point& at : {Point{0, 0}, Point{17, 3}, Point{450, 599}, Point{799, 599}})
            reinterpret_cast<Uint16*>(static_cast<Uint8*>(canvas->pixels) + size_t(at.y) * canvas->pitch)[at.x] ^= 0x0821;
        put(canvas.get(), screen.get(), box, &shown);
        SDL_BlitSurface(before.get(), &patch, canvas.get(), &patch);
        put(canvas.get(), screen.get(), box, &shown);

        OwnedSurface whole = surfaceOf(c.format, c.width, c.height);
        put(canvas.get(), whole.get(), box);
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            differing += std::memcmp(static_cast<Uint8*>(screen->pixels) + size_t(y) * screen->pitch,
                                     static_cast<Uint8*>(whole->pixels) + size_t(y) * whole->pitch,
                                     size_t(c.width) * screen->format->BytesPerPixel) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
    }
}

// The bands that go to the display hold every screen pixel that changed,
// lie inside the box (spanning its width when asked), and are none at all
// when nothing changed.
TEST(Presenter, TellsTheBandsItWrote)
{
    for (const bool wholeRows : {false, true})
    for (const Box& box : {Box{240, 0, 1440, 1080}, Box{0, 32, 1280, 960}, Box{0, 0, 800, 600}, Box{91, 0, 542, 407}}) {
        SCOPED_TRACE(std::to_string(box.width) + "x" + std::to_string(box.height) + (wholeRows ? ", whole rows" : ""));
        OwnedSurface canvas = randomCanvas(5);
        OwnedSurface screen = surfaceOf(xrgb8888, box.x * 2 + box.width, box.y * 2 + box.height);
        Placement placement = placeCanvas(screenWidth, screenHeight, box);
        placement.wholeRows = wholeRows;
        const PixelConverter convert(*canvas->format, *screen->format);
        const CanvasPixels from{static_cast<const Uint8*>(canvas->pixels), canvas->pitch, canvas->w, canvas->h};
        const ScreenPixels to{static_cast<Uint8*>(screen->pixels), screen->pitch, 4};
        std::vector<Box> bands;
        putCanvas(from, to, placement, convert, nullptr, &bands);
        ASSERT_EQ(bands.size(), 1u); // not known before: all of the box
        EXPECT_TRUE(bands[0].x == box.x && bands[0].y == box.y && bands[0].width == box.width
                    && bands[0].height == box.height);
        const std::vector<Uint8> shown = pixelsOf(canvas.get());
        bands.clear();
        putCanvas(from, to, placement, convert, shown.data(), &bands);
        EXPECT_TRUE(bands.empty());

        OwnedSurface before = surfaceOf(xrgb8888, screen->w, screen->h);
        std::memcpy(before->pixels, screen->pixels, size_t(screen->h) * screen->pitch);
        for (const SDL_Rect& patch : {SDL_Rect{300, 200, 64, 44}, SDL_Rect{0, 0, 1, 1}, SDL_Rect{700, 598, 100, 2},
                                      SDL_Rect{10, 400, 780, 3}})
            SDL_FillRect(canvas.get(), const_cast<SDL_Rect*>(&patch), 0x1234);
        bands.clear();
        putCanvas(from, to, placement, convert, shown.data(), &bands);
        int outside = 0;
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x) {
                bool inBand = false;
                for (const Box& band : bands)
                    inBand |= x >= band.x && x < band.x + band.width && y >= band.y && y < band.y + band.height;
                outside += !inBand && rawPixel(screen.get(), x, y) != rawPixel(before.get(), x, y);
            }
        EXPECT_EQ(outside, 0) << "changed pixels outside the bands";
        for (const Box& band : bands) {
            EXPECT_TRUE(band.x >= box.x && band.y >= box.y && band.x + band.width <= box.x + box.width
                        && band.y + band.height <= box.y + box.height);
            if (wholeRows) {
                EXPECT_TRUE(band.x == box.x && band.width == box.width);
            }
        }
        EXPECT_LE(bands.size(), 6u);
    }
}

TEST(Presenter, FindsTheNearestSourcePixels)
{
    const std::vector<int> same = nearestSources(800, 800);
    for (int i = 0; i < 800; ++i)
        EXPECT_EQ(same[size_t(i)], i);
    // Down to the preview's 542 columns: in order, from the first to the
    // last source column, no gap wider than two.
    const std::vector<int> down = nearestSources(800, 542);
    EXPECT_EQ(down.front(), 0);
    EXPECT_EQ(down.back(), 799);
    for (size_t i = 1; i < down.size(); ++i)
        EXPECT_TRUE(down[i] - down[i - 1] == 1 || down[i] - down[i - 1] == 2) << i;
    // Up by 1.8 (1440 of 800): each source column once or twice, in order.
    const std::vector<int> up = nearestSources(800, 1440);
    std::vector<int> times(800);
    for (size_t i = 0; i < up.size(); ++i) {
        ++times[size_t(up[i])];
        if (i > 0) {
            EXPECT_LE(up[i - 1], up[i]);
        }
    }
    for (int count : times)
        EXPECT_TRUE(count == 1 || count == 2);
    EXPECT_TRUE(nearestSources(600, 0).empty());
}

// Images converted for the canvas draw onto it exactly as images converted
// for a 16-bit screen draw onto that screen, keyed or not, plain, run-length
// encoded or by their own spans, clipped at the edges.
TEST(Presenter, SpritesDrawOnTheCanvasAsOnASixteenBitScreen)
{
    SDL_Surface* screen = startDummyVideo();
    ASSERT_NE(screen, nullptr);
    OwnedSurface canvas = canvasSurface(screenWidth, screenHeight);
    const std::string img = std::string(FULLSCR_SOURCE_DIR) + "/img/";
    for (Sprite::Blitting blitting :
         {Sprite::Blitting::plain, Sprite::Blitting::runLengthEncoded, Sprite::Blitting::opaqueSpans}) {
        for (const auto& [file, keyed] : {std::pair{"BUBDRIV.EBF", true}, {"clouder.bmp", false}, {"SEEGRASS.BMP", true}}) {
            SCOPED_TRACE(file);
            const Sprite forScreen(img + file, keyed, blitting);
            const Sprite forCanvas(img + file, keyed, canvas->format, blitting);
            ASSERT_TRUE(forCanvas.isLoaded());
            SDL_FillRect(screen, nullptr, 0);
            SDL_FillRect(canvas.get(), nullptr, 0);
            for (const Point& at : {Point{-30, -20}, Point{300, 200}, Point{780, 590}}) {
                forScreen.blit(screen, at.x, at.y);
                forCanvas.blit(canvas.get(), at.x, at.y);
            }
            int differing = 0;
            for (int y = 0; y < screenHeight; ++y)
                differing += std::memcmp(static_cast<Uint8*>(screen->pixels) + size_t(y) * screen->pitch,
                                         static_cast<Uint8*>(canvas->pixels) + size_t(y) * canvas->pitch,
                                         size_t(screenWidth) * 2) != 0;
            EXPECT_EQ(differing, 0) << "rows differ";
        }
    }
    SDL_Quit();
}

// A window too small for even one row of the scene gets nothing drawn.
// Full screen across monitors: a box for each, in the window's
// coordinates, none cut by a seam.
TEST(Presenter, FitsTheSceneIntoEachMonitor)
{
    const struct {
        const char* name;
        WindowSize window;
        std::vector<Box> monitors;
        std::vector<Box> boxes;
    } cases[] = {
        {"none known", {1920, 1080}, {}, {{240, 0, 1440, 1080}}},
        {"one, the whole window", {1920, 1080}, {{0, 0, 1920, 1080}}, {{240, 0, 1440, 1080}}},
        {"two of different sizes", {3200, 1080}, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
         {{240, 0, 1440, 1080}, {1920, 32, 1280, 960}}},
        {"a mirror", {1920, 1080}, {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {{240, 0, 1440, 1080}}},
        {"one partly outside the window", {1600, 1200}, {{800, 0, 1600, 1200}}, {{800, 300, 800, 600}}},
        {"one above the window only", {800, 600}, {{0, -600, 800, 600}}, {{0, 0, 800, 600}}},
        {"stacked", {1024, 1536}, {{0, 0, 1024, 768}, {0, 768, 1024, 768}}, {{0, 0, 1024, 768}, {0, 768, 1024, 768}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Box> boxes = fitSceneToMonitors(c.window, c.monitors);
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].x, c.boxes[i].x);
            EXPECT_EQ(boxes[i].y, c.boxes[i].y);
            EXPECT_EQ(boxes[i].width, c.boxes[i].width);
            EXPECT_EQ(boxes[i].height, c.boxes[i].height);
        }
    }
}

TEST(Presenter, FitsNothingIntoATinyWindow)
{
    const Box box = fitScene({1, 1});
    EXPECT_EQ(box.width, 1);
    EXPECT_EQ(box.height, 0);
    OwnedSurface canvas = canvasSurface(screenWidth, screenHeight);
    OwnedSurface screen = surfaceOf(xrgb8888, 1, 1);
    SDL_FillRect(screen.get(), nullptr, 0x123456);
    put(canvas.get(), screen.get(), box);
    EXPECT_EQ(rawPixel(screen.get(), 0, 0), 0x123456u);
}

} // namespace
