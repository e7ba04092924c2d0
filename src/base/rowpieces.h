#pragma once

// What a frame changed, in pieces of the canvas's rows: for each scene row a
// word whose bit i stands for the row's columns [i * pieceColumns,
// (i + 1) * pieceColumns). A clear bit is a piece that shows what it showed
// in the frame before, so it need not be drawn, converted or put again; a
// row of 0 is left whole. Plain numbers, so the scene's account and the
// paths that put the frames read the same ones.

#include "base/screenmode.h"

#include <cstdint>
#include <vector>

constexpr int pieceColumns = 16;
constexpr int piecesInRow = (screenWidth + pieceColumns - 1) / pieceColumns;
static_assert(piecesInRow <= 64, "a row's pieces fit in one word");
constexpr std::uint64_t allPieces = piecesInRow == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << piecesInRow) - 1;

using RowPieces = std::vector<std::uint64_t>;

// The pieces that hold any of columns [left, right) of a row, clipped to it.
inline std::uint64_t piecesOver(int left, int right)
{
    left = left < 0 ? 0 : left;
    right = right > screenWidth ? screenWidth : right;
    if (left >= right)
        return 0;
    const int first = left / pieceColumns, end = (right + pieceColumns - 1) / pieceColumns;
    const std::uint64_t upToEnd = end == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
    return upToEnd & ~((std::uint64_t{1} << first) - 1);
}

// The pieces that lie wholly within columns [left, right) of a row.
inline std::uint64_t piecesWithin(int left, int right)
{
    left = left < 0 ? 0 : left;
    // The row's last piece may be short: it ends with the row.
    const int first = (left + pieceColumns - 1) / pieceColumns;
    const int end = right >= screenWidth ? piecesInRow : right / pieceColumns;
    if (first >= end)
        return 0;
    const std::uint64_t upToEnd = end == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
    return upToEnd & ~((std::uint64_t{1} << first) - 1);
}
