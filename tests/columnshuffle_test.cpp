// The widening of a converted canvas row into a box's columns, on every
// path the processor has: plain C++ against each box pixel picked by its
// column, and each vector path against plain C++, byte for byte, with the
// bytes around the blocks left as they were.

#include "display/columnshuffle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int canvasWidth = 800;

struct Case {
    const char* name;
    int boxWidth;
    int bytes;
    int rows;
    int firstBlock; // -1: the row's last block
    int endBlock;   // -1: the row's end
    bool streaming;
    int offset; // of the target from a cache line; a multiple of 16 where streaming
    int pitch;  // 0: the row's own bytes
};

// The fits the program makes (the box's widths from 1280 x 1024 to
// 3840 x 2160 screens, and a 1920 x 1440 box), rows the canvas row repeats
// in, rows whose lines fall anywhere, runs that start and end anywhere.
const Case cases[] = {
    {"800 to 1440, 4 bytes, streamed", 1440, 4, 2, 0, -1, true, 0, 0},
    {"800 to 1440, 2 bytes, streamed", 1440, 2, 2, 0, -1, true, 0, 0},
    {"800 to 1440, 4 bytes, plain stores", 1440, 4, 2, 0, -1, false, 0, 0},
    {"800 to 1920, 4 bytes, streamed", 1920, 4, 3, 0, -1, true, 0, 0},
    {"800 to 1920, 2 bytes, plain stores", 1920, 2, 3, 0, -1, false, 0, 0},
    {"800 to 2880, 4 bytes, streamed", 2880, 4, 4, 0, -1, true, 0, 0},
    {"800 to 3840, 4 bytes, streamed", 3840, 4, 5, 0, -1, true, 0, 0},
    {"800 to 3840, 2 bytes, plain stores", 3840, 2, 5, 0, -1, false, 0, 0},
    {"800 to 1280, 4 bytes, streamed", 1280, 4, 2, 0, -1, true, 0, 0},
    {"800 to 1280, 2 bytes, streamed", 1280, 2, 2, 0, -1, true, 0, 0},
    {"800 to 800, 2 bytes", 800, 2, 1, 0, -1, true, 0, 0},
    {"odd width 1441, 4 bytes, rows 5776 bytes apart, streamed", 1441, 4, 4, 0, -1, true, 0, 5776},
    {"odd width 1023, 2 bytes, rows 2048 bytes apart, streamed", 1023, 2, 3, 0, -1, true, 0, 2048},
    {"odd width 1441, 4 bytes, plain stores", 1441, 4, 3, 0, -1, false, 0, 0},
    {"the first block alone, streamed", 1440, 4, 2, 0, 1, true, 0, 0},
    {"the last block alone, streamed", 1440, 4, 2, -1, -1, true, 0, 0},
    {"the first block alone, plain stores", 1920, 2, 3, 0, 1, false, 0, 0},
    {"the last block alone, plain stores", 1920, 2, 3, -1, -1, false, 0, 0},
    {"an odd run of blocks inside the row, plain stores", 1920, 4, 3, 3, 10, false, 0, 0},
    {"an odd run of blocks inside the row, streamed", 1920, 4, 3, 3, 40, true, 0, 0},
    {"blocks within one line, streamed", 1440, 4, 2, 1, 3, true, 0, 0},
    {"a target 16 bytes past a line, streamed", 1440, 4, 3, 0, -1, true, 16, 5776},
    {"a target 48 bytes past a line, a run from block 1, streamed", 1440, 2, 3, 1, 170, true, 48, 2896},
    {"an unaligned target, 4 bytes, plain stores", 1440, 4, 3, 0, -1, false, 3, 5763},
    {"an unaligned target, 2 bytes, plain stores", 3840, 2, 2, 5, 400, false, 1, 7681},
    {"no blocks", 1440, 4, 2, 7, 7, true, 0, 0},
};

// Each box column's canvas column, nearest neighbour, as the program fits
// the canvas.
std::vector<int> columnsOf(int boxWidth)
{
    std::vector<int> columns(static_cast<size_t>(boxWidth));
    for (int x = 0; x < boxWidth; ++x)
        columns[size_t(x)] = int((2L * x + 1) * canvasWidth / (2L * boxWidth));
    return columns;
}

// A converted row whose every byte differs from its neighbours, with a
// block's worth beyond its end that the shuffles may read.
std::vector<Uint8> convertedRow(int bytes)
{
    std::vector<Uint8> row(size_t(canvasWidth * bytes + shuffleBlockBytes));
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = Uint8(i * 37 + 11);
    return row;
}

class Widening {
public:
    explicit Widening(const Case& c)
        : c(c), columns(columnsOf(c.boxWidth)), shuffles(blockShuffles(columns, c.bytes)),
          converted(convertedRow(c.bytes)),
          lanes(shuffleBlockBytes / c.bytes), blocks(c.boxWidth / lanes),
          firstBlock(c.firstBlock < 0 ? blocks - 1 : c.firstBlock), endBlock(c.endBlock < 0 ? blocks : c.endBlock),
          pitch(c.pitch ? c.pitch : c.boxWidth * c.bytes)
    {
    }

    bool hasShuffles() const { return shuffles.size() == size_t(blocks) * shuffleBlockBytes; }

    // Every byte of the rows and a line either side, after the blocks were
    // written by `path` (by the call without one, where null).
    std::vector<Uint8> writtenBy(const VectorPath* path) const
    {
        std::vector<Uint8> memory(size_t(3 * line + c.offset + c.rows * pitch));
        // The rows' first byte `c.offset` past a cache line, a line in.
        const uintptr_t base = reinterpret_cast<uintptr_t>(memory.data());
        const size_t from = size_t(((base + line - 1) & ~uintptr_t(line - 1)) - base) + size_t(c.offset);
        std::vector<Uint8> around = untouched();
        std::memcpy(memory.data() + from, around.data(), around.size());
        Uint8* target = memory.data() + from + line;
        if (path)
            shuffleBlocks(converted.data(), target, pitch, c.rows, columns.data(), shuffles.data(), c.bytes,
                          firstBlock, endBlock, c.streaming, *path);
        else
            shuffleBlocks(converted.data(), target, pitch, c.rows, columns.data(), shuffles.data(), c.bytes,
                          firstBlock, endBlock, c.streaming);
        std::memcpy(around.data(), memory.data() + from, around.size());
        return around;
    }

    // The same, each box pixel of the blocks picked by its canvas column.
    std::vector<Uint8> picked() const
    {
        std::vector<Uint8> expected = untouched();
        for (int row = 0; row < c.rows; ++row)
            for (int x = firstBlock * lanes; x < endBlock * lanes; ++x)
                std::memcpy(&expected[size_t(line + row * pitch + x * c.bytes)],
                            &converted[size_t(columns[size_t(x)] * c.bytes)], size_t(c.bytes));
        return expected;
    }

private:
    static constexpr int line = 64;

    // The rows and a line either side as they were before: no byte like its neighbours.
    std::vector<Uint8> untouched() const
    {
        std::vector<Uint8> bytes(size_t(2 * line + c.rows * pitch));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = Uint8(0xA5 ^ (i * 7));
        return bytes;
    }

    const Case& c;
    std::vector<int> columns;
    std::vector<Uint8> shuffles;
    std::vector<Uint8> converted;
    int lanes;
    int blocks;
    int firstBlock;
    int endBlock;
    int pitch;
};

TEST(ColumnShuffle, PlainCodePicksEachBoxPixelByItsColumn)
{
    const VectorPath scalar = VectorPath::scalar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Widening widening(c);
        ASSERT_TRUE(widening.hasShuffles());
        EXPECT_EQ(widening.writtenBy(&scalar), widening.picked());
    }
}

class EveryVectorPath : public testing::TestWithParam<VectorPath> {};

TEST_P(EveryVectorPath, WritesWhatPlainCodeWrites)
{
    const VectorPath path = GetParam(), scalar = VectorPath::scalar;
    if (!processorHas(path))
        GTEST_SKIP() << "this processor has no " << nameOf(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Widening widening(c);
        EXPECT_EQ(widening.writtenBy(&path), widening.writtenBy(&scalar));
    }
}

INSTANTIATE_TEST_SUITE_P(ColumnShuffle, EveryVectorPath,
                         testing::Values(VectorPath::sse2, VectorPath::ssse3, VectorPath::avx2),
                         [](const testing::TestParamInfo<VectorPath>& info) {
                             return std::string(nameOf(info.param));
                         });

// The call without a path takes the fastest, and no faster one is there.
TEST(ColumnShuffle, TheFastestPathIsTheProcessorsOwn)
{
    const VectorPath fastest = fastestVectorPath(), scalar = VectorPath::scalar;
    EXPECT_TRUE(processorHas(fastest));
    for (VectorPath path : {VectorPath::sse2, VectorPath::ssse3, VectorPath::avx2})
        if (path > fastest) {
            EXPECT_FALSE(processorHas(path)) << nameOf(path);
        }
    EXPECT_EQ(canShuffle(), processorHas(VectorPath::ssse3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Widening widening(c);
        EXPECT_EQ(widening.writtenBy(nullptr), widening.writtenBy(&scalar));
    }
}

} // namespace
