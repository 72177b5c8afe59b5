// The rules of the cell-aid area editor without its windows. The panel face: the search range and
// the correction axes of a cell-aid object as the panel shows them, the one choice of the three
// axis switches, and what OK writes back. The menu face, for an object with the newer cell-aid
// record: the items of its context menu with their state, and what each chosen item does to the
// object, to the other cell-aid objects of the side and to the cell-aid preferences.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

// Whether cell aid is switched off for the side, as the menu's last switch left it.
extern Boolean gCellAid2Disenable;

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

// ---- The menu face --------------------------------------------------------------------------

enum CellAidMenuTag : SInt32 {
    kCellAidMenuFineTuning = 1,   // list flag bit 1 (ticked when clear)
    kCellAidMenuTemplate = 2,     // list flag bit 0
    kCellAidMenuAngle = 3,        // submenu of 11 and 12
    kCellAidMenuSide = 4,         // submenu of 101 onward
    kCellAidMenuPoints = 5,       // submenu of the measured points, 201 onward
    kCellAidMenuWiden = 6,        // the correction area widened by 48
    kCellAidMenuLimitRelease = 7, // the angle-measurement limit released
    kCellAidMenuAlternate = 8,    // retry mode bit 0
    kCellAidMenuPercent = 9,      // the percentage panel
    kCellAidMenuMoreMatch = 10,   // retry mode bit 1
    kCellAidMenuAngleCheck = 11,  // list flag bit 5: the angle from the cell's angle-check object
    kCellAidMenuAngleMarks = 12,  // list flag bit 6: the angle from the fiducial marks too
    kCellAidMenuSideOnOff = 101,  // cell aid of the side off or on
    kCellAidMenuCopyToSide = 102, // this object's settings to every cell-aid object of the side
    kCellAidMenuResetSide = 103,  // every cell-aid object of the side reset to this one's size
    kCellAidMenuPlaceSide = 104,  // this object placed on every cell that has none
    kCellAidMenuCoaxial = 105,    // DOAL option bit 6 ("Adjust it if coaxial"), DOAL machines only
    kCellAidMenuFirstPoint = 201,
};

struct CellAidMenuItem {
    SInt32 tag = 0;
    std::string title;
    bool enabled = true;
    bool ticked = false;
    std::vector<CellAidMenuItem> sub;
};

// What the menu shows beside the object: the keys held when it is built, the machine, and the
// localised texts of its keys ("STR130_36" … "STR130_40").
struct CellAidMenuContext {
    bool controlKey = false;
    bool doalMachine = false;
    bool angleLimitReleased = false;
    std::function<std::string(const char* key)> text;
};

// The items of the object's context menu, in order. Without a result list items 1, 2, 11 and 12
// are inactive and the Control-key items are not offered; item 11 only where a visible
// angle-check object shares the object's cell and meets its area.
std::vector<CellAidMenuItem> cellAidMenu(OBJ** obj, const CellAidMenuContext& context);

// What a chosen item asks beyond the object and the side: the angle limit typed in (true with a
// number), the percentage panel opened, the Option key held.
struct CellAidMenuJob {
    bool optionKey = false;
    std::function<bool(long* value, const char* title)> askNumber;
    std::function<void()> openPercentPanel;
};

// Carries out the chosen item (0 does nothing); angleLimitReleased is the editor's release state,
// changed by item 7. Answers 0.
int cellAid2_ItemJob(OBJ** obj, SInt32 tag, bool& angleLimitReleased, const CellAidMenuJob& job);

} // namespace q7n::params
