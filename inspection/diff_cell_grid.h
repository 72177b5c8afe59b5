// The difference-cell grid of the run (one grid for the whole run, laid out anew for each object)
// and the table of free-text inspection result messages that the same start-up call allocates.
#pragma once

#include "imaging/numeric/diff_cell.h"
#include "platform/toolbox/quickdraw_types.h"

extern DiffCell* gDCellPtr;

// Start-up: allocates the result-message table when there is none and makes gDCellPtr.
DiffCell* iniDiffCell();
// A zero-filled record with arrays for kDiffCellMax cells; none when memory runs out (nothing
// is left allocated then).
DiffCell* newDiffCell();
void disposeDCell(DiffCell* cell);
// Exit: frees gDCellPtr (and sets it to none) and the result-message table.
void disposeDCell();
// Copies every array and the layout words (cellWidth to stripMode) of cell into cell2, made when
// it is none; returns cell2.
DiffCell* copyDCell(const DiffCell* cell, DiffCell* cell2);

// Layout of gDCellPtr over a rectangle: strips when strip is 1, else square cells. The NG-cell
// limit follows the loaded preference record's NG-cell percentage (0 without a record).
void calcDCellSize(const Rect* rect, long size, long strip);
// The same layout of the grid given.
void calcDCellSize(DiffCell* cell, const Rect* rect, long size, long strip);
void calcDCellSizeSquare(const Rect* rect, long size);
void calcDCellSizeStrip(const Rect* rect, long size);
// Marks cells rejected against a region: with flag 1 a cell whose centre lies inside it, else a
// cell whose rectangle does not meet it at all. Marks are only set.
void setDCellReject(DiffCell* cell, const Rect* rect, RgnHandle region, unsigned char flag);

// The result-message table: 100 slots of 255 characters and a terminating zero.
const char* getUniInspectionResultMessage(int slot);
void setUniInspectionResultMessage(int slot, const char* text);

namespace q7n::inspection {
// The grid a judgement on the calling thread works in: gDCellPtr (made when missing) everywhere but
// on a worker task of the pool, which has one of its own for as long as it lives, so that objects
// judged side by side never share cells. None when memory runs out.
DiffCell* threadDiffCell();
// Lays a grid out over a rectangle; ngCellPercent is the preference's NG-cell percentage.
void layoutSquare(DiffCell* cell, const Rect& rect, long size, long ngCellPercent);
void layoutStrip(DiffCell* cell, const Rect& rect, long size, long ngCellPercent);
// The NG-cell limit of a grid of `count` cells: about count x percent / 100, taken upward, at
// least 1.
SInt32 ngCellLimit(SInt32 count, long percent);
} // namespace q7n::inspection
