// The address grid of the global view: columns named by letters and rows by numbers over the
// picture of a whole board side, so that an operator can name a place on the board, and the grid
// address of an object.
//
// The grid is the view's own camera grid: origin (startX, startY), columns x rows cells of
// stepX x stepY board units, drawn at the view's scale. A view that was never made (scale 0, no
// columns or rows) has no grid. Column names run A to Z, then A' to Z' (and on, a letter and an
// apostrophe); rows are numbered from 1.
#pragma once

#include <string>

#include "files/program_records.h"
#include "model/objects/obj_record.h"

namespace q7n::boardview {

// The name of column index i: "A" … "Z" for 0 … 25, then the letter of i − 26 (modulo 26) and an
// apostrophe.
std::string addressColumnName(long i);
// Whether the view carries a grid.
bool globalViewHasGrid(const GlobalView& v);

} // namespace q7n::boardview

// Draws the grid lines and labels of view into the current port in the grid colour of the
// preference record. shift moves the column labels and the first row label down; with the rows
// reversed the lines start 12 pixels lower when shift is not 0, and shift is then ignored.
void drawGlobalViewGrid(GlobalView* view, short shift);
// Writes the grid address of obj on the current side's view into out (at least 8 bytes): the
// column name padded to two characters, then the row as two digits ("J 08", "A'03"). "?.?" and
// false when that view has no grid.
bool getAddressGridStr(OBJ** obj, char* out);
