// The toolbox's cell list (List Manager): a grid of cells, each holding a few bytes of data, drawn
// as one line of text per cell in a port, with a selection of cells.
//
// The list is the system's own record. A ListHandle is a handle in the toolbox's sense: *list is
// the record, which the calls below keep; the handle itself stays put until LDispose. Cells are
// addressed as Points, h the column and v the row, both from 0; every call ignores a cell outside
// the data bounds. The list shows its cells from `visible`'s top-left cell on, one cellSize step
// per cell, inside rView of its port; it never scrolls by itself.
//
// Drawing goes through the port current when the list was made (none: the list keeps its data but
// draws nothing), clipped as the port is clipped; a selected cell is drawn inverted.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

using Cell = Point;

struct ListRec {
    Rect rView{}; // the cells' area in the port
    GrafPtr port = nullptr;
    Point cellSize{};               // v height, h width
    Rect visible{};                 // top-left: the first row and column shown
    Rect dataBounds{};              // rows top .. bottom, columns left .. right
    Boolean drawIt = 1;             // whether changes are drawn at once
    std::vector<std::string> cells; // row by row
    std::vector<UInt8> selected;    // alike
};
using ListHandle = ListRec**;

// A list of the cells in dataBounds (its top-left must be 0, 0), drawn in rView of the current
// port with cells of cSize; null for an empty or negative size.
ListHandle LNew(const Rect* rView, const Rect* dataBounds, Point cSize, Boolean drawIt);
void LDispose(ListHandle list);

// Sets the cell's data (a negative length counts as 0) and draws it.
void LSetCell(const void* dataPtr, short dataLen, Cell theCell, ListHandle list);
// Copies at most *dataLen bytes of the cell's data into dataPtr and stores the number copied in
// *dataLen (0 for a cell outside the list).
void LGetCell(void* dataPtr, short* dataLen, Cell theCell, ListHandle list);
// With next false: whether the cell is selected. With next true: whether a selected cell lies at
// or after *theCell, row by row and in each row from left to right; *theCell becomes it.
Boolean LGetSelect(Boolean next, Cell* theCell, ListHandle list);
// Selects or deselects the cell and draws it when that changed it.
void LSetSelect(Boolean setIt, Cell theCell, ListHandle list);
// The cell's rectangle in the port (empty for a cell outside the list).
void LRect(Rect* cellRect, Cell theCell, ListHandle list);
// Draws the cell: erased, its text at the left, inverted when selected.
void LDraw(Cell theCell, ListHandle list);
// A click at pt: the cell under it (inside rView) becomes the only selected one. Answers whether
// it was a double click, which this list does not track: always false.
Boolean LClick(Point pt, EventModifiers modifiers, ListHandle list);
