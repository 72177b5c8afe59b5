// What the per-object checks and the markers ask of the application shell and its panels above
// the inspection layer: the main window's message line, the robot-type image, the analysis overlay
// and the stamp debugger, the filter editor's statistics, and the cell-aid area editor.
//
// The shell sits above the inspection layer, so each question is a slot here that it fills at
// start-up. Until then each slot answers as a machine without that window or panel: nothing is
// shown, told or hidden, no debugger runs and no editor opens.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct ShellPort {
    static constexpr const char* kHookBag = "inspection.shell";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows a text on the main window's message line.
    Slot<void(const char* text)> messageLine{"messageLine", [](const char*) {}};
    // The robot-type image of the first object of a field (no robot layout: nothing).
    Slot<void(OBJ** obj)> setRoboTypeImage{"setRoboTypeImage", [](OBJ**) {}};
    // The filter editor's statistics: after each object's judgement with the world and the
    // judged rectangle (no filter editor open: nothing).
    Slot<void(OBJ** obj, GWorldPtr world, Rect rect)> EidtFilter_Collection{"EidtFilter_Collection",
                                                                            [](OBJ**, GWorldPtr, Rect) {}};
    // The analysis overlay window over the TV picture hidden; whether the analysis was started
    // from the stamp debugger panel. Without the window there is nothing to hide.
    Slot<void()> hideOverlayTVWindow{"hideOverlayTVWindow", [] {}};
    Slot<bool()> analyzeFromVuzo{"analyzeFromVuzo", [] { return false; }};
    // A stamp is being debugged in the stamp debugger (no debugger: never).
    Slot<bool()> debuggingStamp{"debuggingStamp", [] { return false; }};
    // Opens the cell-aid area editor for a cell-aid object: the editor's answer (no editor: none
    // opens, 0).
    Slot<long(OBJ** obj)> Open_EditCellAidArea{"Open_EditCellAidArea", [](OBJ**) { return 0L; }};
};

inline ShellPort& shellPort() {
    return q7n::hooks::Hooks<ShellPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::ShellPort>;
