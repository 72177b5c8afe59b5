// Calls from the selection turns and flips up to the board view, the inspection run's markers and
// the histogram checks.
//
// The model may not include those layers, so each call is a slot that its owner fills at
// start-up (the board view fills the selection list, the markers their block markers, the
// histogram checks their frame turning). Until then a slot answers as the machine does without
// that feature: nothing is selected, no capture is made (each of these logs its debt), no marker
// has a record to follow its object and no histogram frame turns. The Shift key, the pack groups'
// angle and the error alert are called directly.
#pragma once

#include <vector>

#include "model/objects/group_record.h"
#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

namespace q7n::model {

// Whether the Shift key is held.
bool plainShiftKeyDown();

struct TurnHooks {
    static constexpr const char* kHookBag = "model.turns";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Board view: the selected, visible objects of the current side in list order, with the
    // union of their frames in `bounds` (empty when nothing is selected).
    Slot<std::vector<OBJ**>(Rect* bounds)> selectionList{"selectionList", [](Rect* bounds) {
                                                             Q7N_NOT_YET("getSelList");
                                                             if (bounds) *bounds = Rect{0, 0, 0, 0};
                                                             return std::vector<OBJ**>{};
                                                         }};
    // Board view: grabs the object's pictures from the live image anew (false when that fails).
    Slot<bool(WindowPtr window, OBJ** obj)> captureObject{"captureObject", [](WindowPtr, OBJ**) {
                                                              Q7N_NOT_YET("doCapture");
                                                              return false;
                                                          }};
    // Inspection run: a marker object's block marker takes the turned or flipped rectangle as its
    // search rectangle, and the open marker editor is told. Without markers there is no record.
    Slot<void(OBJ** marker)> resizeMarker{"resizeMarker", [](OBJ**) {}};
    // Histogram checks: a histogram stamp's trap frames turn with the object (counter-clockwise
    // by the angle, 0..359). Without the histogram checks there are no frames to turn.
    Slot<void(OBJ** obj, float degrees)> TurnHistDeFrame{"TurnHistDeFrame", [](OBJ**, float) {}};
};

inline TurnHooks& turnHooks() {
    return q7n::hooks::Hooks<TurnHooks>::get();
}

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::TurnHooks>;
