// What a press on a hit object does, by the part of the object the press found: select it, go to
// an object of another camera field, start the offset-line or link tools, stretch a group or set
// its find area, drag a polygon vertex, stretch, expand or turn a rotated rectangle, set the theta
// limit by turning, or drag the selected objects with the tracker. A drag that ends on one of the
// main window's extension buttons hands the object to that button; every other operation ends in
// the apply step (drag_apply.h), or, when its result is refused, in an outline sliding back.
//
// The polygon operations edit one polygon (mypoly), made for each press: the hit object's
// polygon mapped into the working frame, that is its display frame when the board image
// world is not the live frame world, else its frame. Main thread only; the interactive operations
// run their own loops on the input-state service until the button changes.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// Operation modes beyond the part codes: a POLY vertex, a corner of a rotated rectangle,
// expanding a rotated rectangle, turning it by a vertex.
enum : short {
    kOpPolyVertex = 1000,
    kOpRollRectCorner = 1001,
    kOpRollRectExpand = 1002,
    kOpRollRectTurn = 1003,
};

// What the handle operations and the mouse-down dispatch ask of the main window. Not configured:
// no picture view, no cell-edit button on, no buttons, no menus.
struct MouseEditHooks {
    static constexpr const char* kHookBag = "editor.mouseEdit";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The frame of the main window's picture view (dropsPicFrame).
    Slot<Rect()> dropsPicFrame{"dropsPicFrame", [] { return Rect{}; }};
    // The cell-edit button that is on, 1 to 4 (0 none).
    Slot<short()> getDropActiveItem{"getDropActiveItem", [] { return short(0); }};
    // The rectangle of a button of the main window's command row.
    Slot<Rect(short number)> getButtonRect{"getButtonRect", [](short) { return Rect{}; }};
    // The find-symbol window.
    Slot<void()> doFindSymbol{"doFindSymbol", [] {}};
    // The picture pop-up menu of the preview for the object's current picture: the item chosen
    // (0 none).
    Slot<short(OBJ** obj, PicHandle picture)> doPopUpMenu_MENU156{"doPopUpMenu_MENU156",
                                                                  [](OBJ**, PicHandle) { return short(0); }};
};

inline MouseEditHooks& mouseEditHooks() {
    return hooks::Hooks<MouseEditHooks>::get();
}

// The operation mode of a press on part of an object whose rotated-rectangle switch is
// switchOn: part 2 gives 1000 for a POLY (else 0), 1001 with the switch; 3 stays; 4 and 19 give 0,
// 1002 with the switch; 5 and 6 stay, 1003 with the switch; any other part stays.
short handleOperationMode(short part, SInt16 kind, bool switchOn);
// The theta limit (tenths of a degree) of a frame turned by a degrees (0 to 359): the smaller way
// round, at most 15 degrees.
SInt16 thetaLimitOfTurn(long a);
// Whether the object matches the digital-zoom level: at 0 only objects without the zoom
// attribute, at 1 only those with it; with no digital zoom every object.
bool zoomMatches(OBJ** obj);
// The polygon the operations edit while a press is handled (null otherwise).
PolyHandle handlePolygon();

// Carries out what part stands for on obj (null: no object under the press). *pt is the press
// point in window coordinates; on return the end point. refresh asks for a refresh of the main
// window's cell and frame display after a deselection. True when something changed or the press
// was consumed.
Boolean moveRect2(OBJ** obj, short part, WindowPtr window, Point* pt, unsigned char refresh);

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::MouseEditHooks>;
