// The damage floor for the benchmark: the least any X client can do to show
// the scene's frames as they change. It replays frames that frame_bench
// recorded from the program's own drawing (damage.h), from memory: at each
// frame it writes the cache lines that changed into a shared memory image,
// streamed around the caches, and puts the whole rows that changed (one
// rectangle for each run of them, which the server copies at least cost),
// then waits for the server to finish, 30 times a second. What it and the
// X server spend together is what the scene's changes cost at the least.
//
//   damage_floor FILE
//       Replays the record in FILE, round and round, centred in a window
//       over the whole screen (or in the window SDL_WINDOWID names), until
//       SIGTERM or SIGINT; prints "ready" once the first frame is shown.

#include "damage.h"
#include "shmwindow.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Whole cache lines streamed, as nothing here reads them again; the parts
// of lines at a row's ends stored plainly, as a line streamed in part costs
// far more.
void copyAround(std::uint8_t* to, const std::uint8_t* from, size_t count)
{
    size_t done = 0;
#ifdef __SSE2__
    done = std::min(count, (64 - (reinterpret_cast<uintptr_t>(to) & 63)) & 63);
    std::memcpy(to, from, done);
    for (; done + 64 <= count; done += 64)
        for (size_t at = done; at < done + 64; at += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
#endif
    std::memcpy(to + done, from + done, count - done);
}

struct Band {
    int top;
    int rows;
};

// The rectangles each frame puts: runs of changed rows, joined where they meet.
std::vector<std::vector<Band>> bandsOf(const DamageRecord& record)
{
    std::vector<std::vector<Band>> bands(record.frames.size());
    for (size_t f = 0; f < record.frames.size(); ++f) {
        const DamageFrame& frame = record.frames[f];
        for (size_t c = frame.firstChange; c < frame.firstChange + frame.changeCount; ++c) {
            const ChangedRows& change = record.changes[c];
            if (!bands[f].empty() && bands[f].back().top + bands[f].back().rows == change.firstRow)
                bands[f].back().rows += change.rows;
            else
                bands[f].push_back({change.firstRow, change.rows});
        }
    }
    return bands;
}

void applyChanges(const DamageRecord& record, const DamageFrame& frame, XImage* image)
{
    for (size_t c = frame.firstChange; c < frame.firstChange + frame.changeCount; ++c) {
        const ChangedRows& change = record.changes[c];
        for (int row = change.firstRow; row < change.firstRow + change.rows; ++row) {
            auto* at = reinterpret_cast<std::uint8_t*>(image->data) + size_t(row) * size_t(image->bytes_per_line);
            for (size_t s = change.firstSpan; s < change.firstSpan + change.spanCount; ++s) {
                const Span& span = record.spans[s];
                copyAround(at + span.from, record.bytes.data() + span.bytes, size_t(span.to - span.from));
            }
        }
    }
#ifdef __SSE2__
    _mm_sfence(); // the streamed stores seen before the server reads the image
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: damage_floor FILE\n");
        return 2;
    }
    DamageRecord record;
    if (!readDamage(argv[1], record)) {
        std::fprintf(stderr, "damage_floor: %s is no record of frames\n", argv[1]);
        return 1;
    }
    FramePace pace;
    ShmWindow window(record.width, record.height);
    XImage* image = window.image();
    if (!image)
        return 1;
    if (image->bytes_per_line != record.pitch || image->bits_per_pixel != 8 * record.bytesPerPixel) {
        std::fprintf(stderr, "damage_floor: the frames were recorded for a %d-bit screen\n", 8 * record.bytesPerPixel);
        return 1;
    }
    const std::vector<std::vector<Band>> bands = bandsOf(record);
    std::memcpy(image->data, record.first.data(), record.first.size());
    window.putRows(0, image->height);
    window.sync();
    announceReady();
    // Round and round: the last frame leads back to the second.
    size_t frame = 0;
    while (pace.waitForNextFrame()) {
        applyChanges(record, record.frames[frame], image);
        for (const Band& band : bands[frame])
            window.putRows(band.top, band.rows);
        window.sync();
        frame = frame + 1 < record.frames.size() ? frame + 1 : (record.frames.size() > 1 ? 1 : 0);
    }
    return 0;
}
