// The numbering of a side's blocks that the block renumbering window edits: one entry per block
// (and one per corner of the board, numbered -1 to -4), placed on a map in the units of the
// objects' move points with the x axis mirrored and y growing upward; a block moved to another
// number, and the automatic order from a corner in rows or columns, reading or snake style.
#pragma once

#include <string>
#include <vector>

#include "platform/geometry/geometry_types.h"

namespace q7n::edit {

// Corners of the map: -1 top left, -2 bottom left, -3 top right, -4 bottom right.
struct BlockEntry {
    long blockNo = 0;    // the number when the window opened
    long newBlockNo = 0; // the number it will get
    double x = 0, y = 0; // centre of its map rectangle
    bool didNumbering = false;
};

// Where a line starts (0 top left, 1 bottom left, 2 top right, 3 bottom right of the blocks left)
// and where it runs (0 down, 1 up, 2 right, 3 left) from a corner, for columns (upDown) or rows;
// swapped, the line starts at the opposite end of the next line (snake style).
struct SortingStart {
    int position = 0;
    int direction = 0;
};
SortingStart getSortingPosition(long corner, bool swapped, bool upDown);

// Numbers one line of the blocks not yet numbered in this run, from start: the block nearest the
// corner position first, then each next block less than 20 degrees off the direction. Returns the
// next free number.
long sortBlock(std::vector<BlockEntry>& entries, long start, int position, int direction);

// The automatic order from the corner (-1 to -4): tag 0 rows, 1 columns, 2 rows in snake style, 3
// columns in snake style. Blocks are numbered from 1; corners keep their numbers.
void autoNumberBlocks(std::vector<BlockEntry>& entries, long corner, int tag);

// Block `from` takes number `to`; the blocks between move by one to make room. Corners stay.
void replaceBlockNo(std::vector<BlockEntry>& entries, long from, long to);

// The entries in order of their new numbers (stable).
void sortByBlockNo(std::vector<BlockEntry>& entries);

} // namespace q7n::edit
