// How the board view shows a cell-aid object: a symbol for the state of its cell aid (not yet
// taught, corrected, untrusted, too flat, switched off), the measured offset as text, the mask
// area, a contrast indicator for the stamp picture, and the frame; and the way into the cell-aid
// area editor.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// The colour icons of the cell-aid states.
enum : short {
    ciconYet = 213, // not yet taught
    ciconOK = 214,  // corrected
    ciconNG = 215,  // the offset cannot be trusted
    ciconRst = 216, // the cell aid is switched off
    ciconBad = 217, // the taught area is too flat
};

// Cell-aid symbols drawn so far.
extern long frameCount;

// Draws the cell-aid object's symbol in the current port; rect is the object's frame in view
// coordinates. An object with a cell-aid attachment whose list no longer fits the live view's
// pitch or its cell loses the list here (the next cell aid teaches anew) and nothing is drawn.
void drawCellType(OBJ** obj, GWorldPtr world, Rect rect);
// Opens the cell-aid area editor for the object; the editor's answer (0 when it cannot open).
long editCellAidArea(OBJ** obj);

namespace q7n::cellaid {

// The symbol and text of an object with a cell-aid attachment and a list that fits.
struct CellAidMark {
    short icon = ciconYet;
    std::string text;
};
CellAidMark cellAidMark(OBJ** obj);

} // namespace q7n::cellaid
