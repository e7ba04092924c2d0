#pragma once

// The vector shuffle that widens a row of converted canvas pixels into the
// box's columns: 16 bytes of the box's row at a time, each picked from the
// 16 bytes of the row that start at the block's first column. On plain
// pointers; by the fastest instructions the processor has, or by the ones
// a caller names (a test compares each with plain C++).

#include "display/vectorpath.h"

#include <SDL.h>

#include <vector>

constexpr int shuffleBlockBytes = 16;

// True when the processor has the shuffle (SSSE3).
bool canShuffle();

// For each whole block of a row of `columns.size()` box pixels of `bytes`
// bytes (the canvas column each one shows), the shuffle that picks its
// pixels, shuffleBlockBytes bytes a block; empty unless every block finds
// its pixels within that many bytes from its first column.
std::vector<Uint8> blockShuffles(const std::vector<int>& columns, int bytes);

// Writes blocks `firstBlock` to `endBlock` of `rows` box rows, `pitch`
// bytes apart, the first starting at `target`, from the `converted` row
// (readable for a block beyond its last column): each block made once and
// stored in every row, as the rows show the same canvas row. Streaming, it
// goes row after row and stores around the caches into the cache lines the
// blocks fill whole, and into the others as usual (`target` and `pitch`
// 16-byte aligned; a fence before the rows are read elsewhere). By `path`,
// one the processor has; every path writes the same bytes.
void shuffleBlocks(const Uint8* converted, Uint8* target, int pitch, int rows, const int* columns,
                   const Uint8* shuffles, int bytes, int firstBlock, int endBlock, bool streaming, VectorPath path);
// The same by the fastest path.
void shuffleBlocks(const Uint8* converted, Uint8* target, int pitch, int rows, const int* columns,
                   const Uint8* shuffles, int bytes, int firstBlock, int endBlock, bool streaming);
