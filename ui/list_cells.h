// Cell functions over the toolbox's cell list (platform/toolbox/list_manager.h): clipped cell
// writes, cell reads into C strings, finding the selected cell, row hit-testing and moving the
// selected entry one row up or down.
//
// Reads never write past the caller's buffer: the buffer's size goes in with the length, and a
// cell longer than the buffer is cut at a whole character, so the moved entries of
// mySelectCellUp and mySelectCellDown keep at most 127 bytes.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/list_manager.h"

namespace q7n::ui {

// Size of the buffers through which mySelectCellUp and mySelectCellDown move entries.
inline constexpr short kListCellBuffer = 128;

// Sets the cell's data with the drawing clipped to the cell's rectangle inset by 3 horizontally and
// 2 vertically; the port's previous clip is put back.
void myLSetCell(const char* text, short length, Cell cell, ListHandle list);
// *length goes in as the buffer's size in bytes; the cell's data, cut to at most size − 1 bytes
// without splitting a character, is copied into buffer followed by a zero byte, and *length comes
// out as the number of data bytes copied. A size below 1 writes nothing and gives 0.
void myLGetCell(char* buffer, short* length, Cell cell, ListHandle list);
// Scans the rows from cell->v to the last, each row from column 0; the first selected cell is
// stored into *cell. False when none (also when the start row is at or past the row count).
Boolean doSearchSelectCell(ListHandle list, Cell* cell);
// A point outside r is handed to the list's own click handling and gives -1; a point inside gives
// the row whose column-0 cell rectangle contains it, or -1.
short myLClick(Point where, const Rect* r, ListHandle list);
// Move the selected entry one row up (down), exchanging it with its neighbour; the new row, or -1
// when nothing is selected or the entry is already in the first (last) row.
short mySelectCellUp(ListHandle list);
short mySelectCellDown(ListHandle list);

} // namespace q7n::ui
