// The whole-frame floor for the benchmark: the least any X client can do to
// show frames of a given size that change everywhere. It writes a new frame
// with plain stores into a shared memory image and puts it on a window, 30
// times a second, waiting for the server to finish each one as the program
// does. What it and the X server spend together is what pushing whole
// frames costs at the least. Built so that its pixel loop is vector code.
//
//   floor WIDTH HEIGHT
//       Frames of WIDTH x HEIGHT, centred in a window over the whole screen
//       (or in the window SDL_WINDOWID names, as a screensaver's hack),
//       until SIGTERM or SIGINT; prints "ready" once the first is shown.

#include "shmwindow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Every pixel a new value each frame, so nothing can be skipped. The sizes
// are read once: a 32-bit pixel's store could be to the image's own fields
// for all the compiler knows, which would keep the loop scalar.
template <typename Pixel> void paint(const XImage& image, unsigned frame)
{
    const int width = image.width, height = image.height, pitch = image.bytes_per_line;
    char* const pixels = image.data;
    for (int y = 0; y < height; ++y) {
        Pixel* row = reinterpret_cast<Pixel*>(pixels + long(y) * pitch);
        const Pixel value = Pixel(frame * 2654435761u + unsigned(y) * 40503u);
        for (int x = 0; x < width; ++x)
            row[x] = Pixel(value + Pixel(x));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor WIDTH HEIGHT\n");
        return 2;
    }
    FramePace pace;
    ShmWindow window(std::atoi(argv[1]), std::atoi(argv[2]));
    XImage* image = window.image();
    if (!image)
        return 1;
    unsigned frame = 0;
    do {
        if (image->bits_per_pixel == 16)
            paint<std::uint16_t>(*image, frame);
        else
            paint<std::uint32_t>(*image, frame);
        window.putRows(0, image->height);
        window.sync();
        if (frame++ == 0)
            announceReady();
    } while (pace.waitForNextFrame());
    return 0;
}
