/*
 * Turns a run of equally sized frames into a compact list of differences that can be looped, and
 * saves or reloads it. Each added frame is compared with the one before it, and the changed bytes
 * go into flat arrays that refer to one another by index: frames to changes, changes to spans,
 * spans to bytes. Finishing adds one more step, from the last frame back to the second, so a
 * replay shows the first frame once and then circles. Writer and reader must handle the arrays in
 * the same order, and the reader checks the indexes before it reports success.
 */
#include "damage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

// Must stay a power of two, since addChanges rounds down with a mask of line - 1.
constexpr size_t line = 64;
constexpr char magic[] = "fullscr damage 1\n";

// Compares extents only, and lists of different length are unequal; the byte offsets play no part.
bool sameSpans(const std::vector<Span>& a, const std::vector<Span>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Span& x, const Span& y) { return x.from == y.from && x.to == y.to; });
}

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// The record's file is this machine's own, read back by the same build:
// its arrays are written as they lie in memory.
template <typename T> bool put(std::FILE* file, const std::vector<T>& values)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const std::uint64_t count = values.size();
    // An empty array writes just its count: fwrite then returns 0, which equals the size and
    // passes as success.
    return std::fwrite(&count, sizeof count, 1, file) == 1
           && std::fwrite(values.data(), sizeof(T), values.size(), file) == values.size();
}

template <typename T> bool take(std::FILE* file, std::vector<T>& values)
{
    std::uint64_t count = 0;
    // Dividing the limit, rather than multiplying the count, keeps the test from overflowing
    // before the resize.
    if (std::fread(&count, sizeof count, 1, file) != 1 || count > (std::uint64_t(1) << 36) / sizeof(T))
        return false;
    values.resize(size_t(count));
    return std::fread(values.data(), sizeof(T), values.size(), file) == values.size();
}

} // namespace

DamageRecorder::DamageRecorder(int width, int height, int bytesPerPixel, int pitch)
{
    record.width = width;
    record.height = height;
    record.bytesPerPixel = bytesPerPixel;
    record.pitch = pitch;
}

void DamageRecorder::add(const std::uint8_t* pixels)
{
    const size_t size = size_t(record.pitch) * size_t(record.height);
    if (record.first.empty()) {
        record.first.assign(pixels, pixels + size);
    } else {
        // Only the second call finds this empty; the copy is kept whole as the target of the
        // closing step.
        if (second.empty())
            second.assign(pixels, pixels + size);
        // Has to run before last is overwritten below, as it reads the previous frame from there.
        addChanges(last.data(), pixels);
    }
    last.assign(pixels, pixels + size);
}

DamageRecord DamageRecorder::finish()
{
    // With a single frame there is no step to close. With two, the second is compared with itself,
    // which adds a frame without changes. The record is moved out, so call this once, after the
    // last add.
    if (!second.empty())
        addChanges(last.data(), second.data());
    return std::move(record);
}

void DamageRecorder::addChanges(const std::uint8_t* before, const std::uint8_t* after)
{
    DamageFrame frame{record.changes.size(), 0};
    const size_t rowBytes = size_t(record.width) * size_t(record.bytesPerPixel), pitch = size_t(record.pitch);
    // Starting false keeps row 0 from looking at a row above it, and keeps a run from extending a
    // change of the previous frame.
    bool aboveChanged = false;
    for (int y = 0; y < record.height; ++y) {
        const size_t rowAt = size_t(y) * pitch, rowEnd = rowAt + rowBytes;
        rowSpans.clear();
        // Lines are counted from the image's start, not the row's. With pitch and rowBytes of 100,
        // row 1 covers bytes 100 to 200: at starts at 64, and the pieces are 0-28, 28-92 and
        // 92-100 within the row.
        for (size_t at = rowAt & ~(line - 1); at < rowEnd; at += line) {
            const size_t from = std::max(at, rowAt), to = std::min(at + line, rowEnd);
            if (std::memcmp(before + from, after + from, to - from) == 0)
                continue;
            const int spanFrom = int(from - rowAt), spanTo = int(to - rowAt);
            // Neighbouring changed pieces merge: 0-28 followed by 28-92 becomes 0-92.
            if (!rowSpans.empty() && rowSpans.back().to == spanFrom)
                rowSpans.back().to = spanTo;
            else
                rowSpans.push_back({spanFrom, spanTo, 0});
        }
        if (rowSpans.empty()) {
            aboveChanged = false;
            continue;
        }
        // The row above's change again (it shows the same canvas row): one
        // more row of its run, with no bytes of its own.
        if (aboveChanged && sameSpans(rowSpans, aboveSpans)
            && std::memcmp(after + rowAt - pitch, after + rowAt, rowBytes) == 0
            && std::memcmp(before + rowAt - pitch, before + rowAt, rowBytes) == 0) {
            // aboveSpans needs no update, as the extents are equal; the next row is still compared
            // with the one directly above it.
            ++record.changes.back().rows;
            continue;
        }
        record.changes.push_back({y, 1, record.spans.size(), rowSpans.size()});
        for (Span span : rowSpans) {
            // The loop works on a copy, so the offset goes into the record while rowSpans keeps 0.
            span.bytes = record.bytes.size();
            record.bytes.insert(record.bytes.end(), after + rowAt + size_t(span.from), after + rowAt + size_t(span.to));
            record.spans.push_back(span);
        }
        ++frame.changeCount;
        aboveSpans = rowSpans;
        aboveChanged = true;
    }
    // Pushed even when nothing changed, so each compared pair has its entry.
    record.frames.push_back(frame);
}

bool writeDamage(const std::string& path, const DamageRecord& record)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    const int sizes[] = {record.width, record.height, record.bytesPerPixel, record.pitch};
    bool written = std::fwrite(magic, sizeof magic, 1, file.get()) == 1
                   && std::fwrite(sizes, sizeof sizes, 1, file.get()) == 1 && put(file.get(), record.first)
                   && put(file.get(), record.frames) && put(file.get(), record.changes)
                   && put(file.get(), record.spans) && put(file.get(), record.bytes);
    // Closing comes first in the expression so that it happens even after a failed write, and its
    // result catches errors in flushing. The release stops the deleter from closing a second time.
    return std::fclose(file.release()) == 0 && written;
}

bool readDamage(const std::string& path, DamageRecord& record)
{
    File file(std::fopen(path.c_str(), "rb"));
    char heading[sizeof magic] = {};
    int sizes[4] = {};
    if (!file || std::fread(heading, sizeof heading, 1, file.get()) != 1
        || std::memcmp(heading, magic, sizeof magic) != 0 || std::fread(sizes, sizeof sizes, 1, file.get()) != 1)
        return false;
    // The caller's record is filled from here on, so after a false return its contents may be
    // partial or inconsistent.
    record.width = sizes[0];
    record.height = sizes[1];
    record.bytesPerPixel = sizes[2];
    record.pitch = sizes[3];
    if (!take(file.get(), record.first) || !take(file.get(), record.frames) || !take(file.get(), record.changes)
        || !take(file.get(), record.spans) || !take(file.get(), record.bytes))
        return false;
    // Every index within its array, so the replay can trust them.
    const size_t rowBytes = size_t(record.width) * size_t(record.bytesPerPixel);
    const bool sized = record.width > 0 && record.height > 0 && record.pitch > 0 && rowBytes <= size_t(record.pitch)
                       && record.first.size() == size_t(record.pitch) * size_t(record.height)
                       && !record.frames.empty();
    // Testing the start first keeps the subtraction from wrapping, and no sum can overflow. With
    // 10 changes, a frame starting at 8 may have 2 but not 3.
    const bool frames = std::all_of(record.frames.begin(), record.frames.end(), [&](const DamageFrame& f) {
        return f.firstChange <= record.changes.size() && f.changeCount <= record.changes.size() - f.firstChange;
    });
    const bool changes = std::all_of(record.changes.begin(), record.changes.end(), [&](const ChangedRows& c) {
        return c.firstRow >= 0 && c.rows > 0 && c.firstRow + c.rows <= record.height
               && c.firstSpan <= record.spans.size() && c.spanCount <= record.spans.size() - c.firstSpan;
    });
    // Requiring from < to makes the length positive before it is cast to size_t.
    const bool spans = std::all_of(record.spans.begin(), record.spans.end(), [&](const Span& s) {
        return s.from >= 0 && s.from < s.to && size_t(s.to) <= rowBytes && s.bytes <= record.bytes.size()
               && size_t(s.to - s.from) <= record.bytes.size() - s.bytes;
    });
    return sized && frames && changes && spans;
}
