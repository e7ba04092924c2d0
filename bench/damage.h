#pragma once

// The frames of a run as one box of the screen showed them, kept as what
// changed from each frame to the next: frame_bench records them from the
// program's own drawing, and the damage floor replays them. Plain bytes,
// no SDL.
//
// A frame's changes are runs of box rows that changed alike (the same
// bytes before and after: rows that show one canvas row), each with the
// byte ranges of a row that changed, widened to whole cache lines (64
// bytes from the image's start, cut at the row's ends) and their new bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ChangedRows {
    int firstRow;
    int rows;
    size_t firstSpan; // into DamageRecord::spans
    size_t spanCount;
};

struct Span {
    int from; // bytes from the row's start
    int to;
    size_t bytes; // where its new bytes start, in DamageRecord::bytes
};

struct DamageFrame {
    size_t firstChange; // into DamageRecord::changes
    size_t changeCount;
};

struct DamageRecord {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    int pitch = 0;
    std::vector<std::uint8_t> first; // the first frame, whole
    // Each frame from the one before; the last leads back to the second
    // frame, so that the replay can go round.
    std::vector<DamageFrame> frames;
    std::vector<ChangedRows> changes;
    std::vector<Span> spans;
    std::vector<std::uint8_t> bytes;
};

// Builds the record frame by frame, each compared with the one before.
class DamageRecorder {
public:
    DamageRecorder(int width, int height, int bytesPerPixel, int pitch);
    // The frame's `pitch * height` bytes.
    void add(const std::uint8_t* pixels);
    // The record, with the way back from the last frame to the second.
    DamageRecord finish();

private:
    void addChanges(const std::uint8_t* before, const std::uint8_t* after);

    DamageRecord record;
    std::vector<std::uint8_t> second;
    std::vector<std::uint8_t> last;
    std::vector<Span> rowSpans; // the row being compared
    std::vector<Span> aboveSpans;
};

bool writeDamage(const std::string& path, const DamageRecord& record);
// False where the file cannot be read or is not a record.
bool readDamage(const std::string& path, DamageRecord& record);
