// What the markers ask of the editors above the inspection layer: the marker edit panel and the NC
// data position editor. The robot marker editor lies below, in the machine layer, and is called
// directly.
//
// Each question is a slot here that the editors' owner fills at start-up. Until then no panel is
// open, none opens and nothing is hidden or told.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::markers {

struct EditorPort {
    static constexpr const char* kHookBag = "inspection.markers.editors";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Whether the marker edit panel is open, its closing and its centring switch are asked of the
    // machine's bag (machine::RoboMKEditHooks), which the robot marker editor below shares.
    // Opens the marker edit panel for a marker object with the size a new marker takes; false
    // when no panel opened (the board view's entries fill it).
    Slot<bool(OBJ** obj, long newMarkerSize)> OpenMarkerEdit{"OpenMarkerEdit",
                                                             [](OBJ**, long) { return false; }};
    // Tells the open panel that the marker object's rectangle changed (none open: nothing to do).
    Slot<void(OBJ** obj)> MarkerEditResizeMarker{"MarkerEditResizeMarker", [](OBJ**) {}};
    // The marker setting panel's robot-marker mode (1 on, 0 off).
    Slot<void(short mode)> setMarkerSettingDialogMode{"setMarkerSettingDialogMode", [](short) {}};
    // One pass of the application's events while the marker edit panel is open modelessly; false
    // once the application quits.
    Slot<bool()> markerEditEvents{"markerEditEvents", [] { return false; }};
    // The NC data position editor hidden (1) while a marker layout message is up, shown again (0)
    // after it; without the NC editor there is nothing to hide.
    Slot<void(short hide)> ShowHide_NCPosEdit_Win{"ShowHide_NCPosEdit_Win", [](short) {}};
};

inline EditorPort& editorPort() {
    return hooks::Hooks<EditorPort>::get();
}

} // namespace q7n::markers

extern template class q7n::hooks::Hooks<q7n::markers::EditorPort>;
