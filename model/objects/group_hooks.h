// Calls from the group operations up to the board view that shows the groups: moving a member
// with everything it owns, converting a rectangle to the view's coordinates, the NG frame colour,
// the grab-handle icons, the view's digital zoom, the stamp palette's updates and the busy
// cursor's clock.
//
// Until the board view registers: a move shifts only the rectangle (+10), rectangles are already
// in view coordinates (scale 1), nothing of the board is visible (so every tracked frame is
// cancelled), the colour stays as it is, no icon can be loaded (so no grab handles are drawn),
// SOLD objects count as rectangles, the view has no digital zoom (-1) and the palette has no
// updates to suspend.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::model {

struct GroupHooks {
    static constexpr const char* kHookBag = "model.groups";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Board view: moves an object (rectangle, mask, polygon, second rectangle, marker) by
    // (dh, dv) and drops its cached images.
    Slot<void(OBJ** obj, long dh, long dv)> offsetObj{"offsetObj", [](OBJ** obj, long dh, long dv) {
                                                          Rect& r = (**obj).rect;
                                                          r.top = SInt16(r.top + dv);
                                                          r.bottom = SInt16(r.bottom + dv);
                                                          r.left = SInt16(r.left + dh);
                                                          r.right = SInt16(r.right + dh);
                                                      }};
    // Inspection run's view services: converts a rectangle of an object (by its zoom flag) in
    // place to the board view's coordinates; the view scale (view lengths to object lengths).
    Slot<double(Rect* r, OBJ** obj)> rectToViewRectScale{"rectToViewRectScale",
                                                         [](Rect*, OBJ**) { return 1.0; }};
    // The inverse conversion.
    Slot<void(Rect* r, OBJ** obj)> viewRectToRect{"viewRectToRect", [](Rect*, OBJ**) {}};
    // The digital zoom state of the view is asked of the drawing tools' bag
    // (imaging/labelling/draw_tools.h).
    // The visible board area (the camera view rectangle) is asked of the small controls' bag
    // (platform/cocoa/small_controls.h).
    // Board view: the foreground colour of frame index (1: NG frames).
    Slot<void(short index)> frameColor{"frameColor", [](short) {}};
    // Board view: whether colour icon `number` can be loaded; draws it with its top-left corner
    // at a point of the current port.
    Slot<bool(short number)> iconAvailable{"iconAvailable", [](short) { return false; }};
    Slot<void(short number, Point at)> plotIcon{"plotIcon", [](short, Point) {}};
    // Board view: whether SOLD objects are drawn and painted by their mask region.
    Slot<bool()> areaMeasureDrawRgn{"areaMeasureDrawRgn", [] { return false; }};
    // Board view: the tracked distance shown in the position meter.
    Slot<void(Point now, Point start, short halve)> drawTrackXYMeter{"drawTrackXYMeter",
                                                                     [](Point, Point, short) {}};
    // Stamp palette: its updates suspended (0) and resumed with a redraw (1).
    Slot<void(short on)> stampPalletUpDate{"stampPalletUpDate", [](short) {}};
    // Colour checks: the inside rectangle of a colour-replacement area (percent, size); without
    // them the area itself.
    Slot<Rect(Rect area, short percent, short size)> replaceInsideRect{
        "replaceInsideRect", [](Rect area, short, short) { return area; }};
};

inline GroupHooks& groupHooks() {
    return q7n::hooks::Hooks<GroupHooks>::get();
}

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::GroupHooks>;
