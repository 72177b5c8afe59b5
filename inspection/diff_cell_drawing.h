// The analysis drawing of the difference-cell grid: the cells framed or painted over an object's
// view rectangle while the operator follows a judgement in analysis mode.
//
// Cells are placed by their column and row inside the view rectangle, scaled from the object's
// picture to the view (the main window's digital zoom and the object's zoom flag decide the
// scale) and turned with the object about the view rectangle's centre. Rejected cells are never
// drawn. Every drawing call works in the given window's port and restores the port, the pen and
// the colour it found.
#pragma once

#include "imaging/numeric/diff_cell.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Frames every cell by its score against the pass mark threshold: frame colour 0 when it reaches
// the mark, colour 0 with the grey pattern within the NG-cell margin below it, colour 1 otherwise;
// colour-NG cells with a 2-pixel pen. Returns rect.
Rect debugNGDiffCell(WindowRef window, const Rect* rect, DiffCell* cell, long threshold, OBJ** obj);
// Paints every cell with its capture colour (the three sums as 16-bit components, as analysis has
// turned them into means) at alpha 0.8. Returns rect.
Rect debugNGOnly(WindowRef window, const Rect* rect, DiffCell* cell, long threshold, OBJ** obj);
// Paints rect light grey in frame colour 1 and holds the picture 4 ticks.
void debugNGHSLCell(WindowRef window, const Rect* rect);

namespace q7n::inspection {

// From object pixels to view pixels: 2 for a normal object in the zoomed view (zoom state 1), 0.5
// for a zoomed object in the normal view (state 0), else 1.
double analysisCellScale(short zoomState, bool zoomedObject);
// Cell i of the grid at its place in the view rectangle, unturned: the cell's offset and size
// (the last column and row with their remainders) times scale, from the view rectangle's
// top-left corner.
Rect cellViewRect(const DiffCell& cell, SInt32 i, const Rect& viewRect, double scale);
// How a framed cell looks.
enum class CellFrame { pass, withinMargin, fail };
CellFrame cellFrameOf(SInt32 score, long threshold, long margin);

} // namespace q7n::inspection
