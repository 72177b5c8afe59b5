// The rules of the cell-aid area editor's panel face without its window: the search range and
// the correction axes of a cell-aid object as the panel shows them, the one choice of the three
// axis switches, and what OK writes back.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::params {

// The panel's switches: the search range (pixels, 0 meaning 12 at run time), two extra pictures
// before the correction, and which axes are corrected (both, Y only or X only).
struct CellAidPanelValues {
    int range = 0;
    bool extraPictures = false;
    bool both = true;
    bool yOnly = false; // the X correction is off
    bool xOnly = false; // the Y correction is off
};

// The values shown at opening. A word 66 that this panel never set is cleared first.
CellAidPanelValues readCellAidPanel(OBJ** obj);
// The axis switches (tags 6, 7, 8) are one choice: the chosen one on, the two others off.
void chooseCellAidAxes(CellAidPanelValues& values, SInt32 tag);
// OK: byte 77 the range's low 8 bits; word 66 marked as set by the panel, with bit 0 for the extra
// pictures and, unless both axes are corrected, bits 2 and 3 for the axis left alone; bit 1 of
// the change word 60.
void writeCellAidPanel(OBJ** obj, const CellAidPanelValues& values);

} // namespace q7n::params
