// Calls from the object copies and arrays up to the board view, the stage, the length
// measurement, the symbol editor, the global view, the marking line and the duplicate panels.
//
// The model may not include those layers, so each call is a slot their owners fill at start-up.
// Until then a slot answers as a machine without that feature: the stage accepts every position,
// nothing is selected, and without the panels nothing is copied (0).
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

namespace q7n::model {

struct DupHooks {
    static constexpr const char* kHookBag = "model.duplicates";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Board view: places and moves an object's move point.
    Slot<void(OBJ** obj, long x, long y)> setMovePoint{"setMovePoint", [](OBJ** o, long x, long y) {
                                                           (**o).moveX = SInt32(x);
                                                           (**o).moveY = SInt32(y);
                                                       }};
    Slot<void(OBJ** obj, long dx, long dy)> offsetMovePoint{"offsetMovePoint", [](OBJ** o, long dx, long dy) {
                                                                (**o).moveX = SInt32((**o).moveX + dx);
                                                                (**o).moveY = SInt32((**o).moveY + dy);
                                                            }};
    // Board view: the selected objects that are not deleted, in list order; building the list
    // clears every object's reference value. Without the board view nothing is selected.
    Slot<std::vector<OBJ**>()> selection{"selection", [] { return std::vector<OBJ**>{}; }};
    // Board view: the block of the current screen (0 none); renumbering the blocks, the number
    // of groups after it.
    Slot<short()> nowScreenBlockNo{"nowScreenBlockNo", [] { return short(0); }};
    Slot<short()> arrangeBlock{"arrangeBlock", [] { return short(0); }};
    // Pixels and board units with the zoom bit of an object are plain conversions of the
    // preference record (model/settings/board_units.h). Whether a zoom view is shown, and the
    // bounds of the board and frame worlds, are read from the live worlds directly
    // (imaging/pixels/live_view_worlds.h). The camera frame is asked of the small controls' bag
    // (platform/cocoa/small_controls.h).
    // Inspection run: the clip of the live view for an object (GetVDClip): the live-view
    // rectangle, or the frame world's bounds for a zoom object while a zoom view is shown. The one
    // slot of this question for the whole model (the stamp merge and the cell turns ask it).
    // Without a view nothing lies outside it.
    Slot<Rect(OBJ** obj)> vdClip{"vdClip", [](OBJ**) { return Rect{-32768, -32768, 32767, 32767}; }};
    Slot<void(Rect* r, OBJ** obj)> rectToViewRect{"rectToViewRect", [](Rect*, OBJ**) {}};
    // Board view: frames one preview rectangle in the window in XOR (a second frame erases it).
    Slot<void(WindowPtr window, OBJ** obj, Rect r)> previewFrame{"previewFrame",
                                                                 [](WindowPtr, OBJ**, Rect) {}};
    // Board view: the progress cursor.
    Slot<void(bool busy)> progressCursor{"progressCursor", [](bool) {}};
    // Stage: whether the position lies within the travel less the margin; the stage position.
    Slot<bool(LongPoint p, long margin)> checkMoveLimit{"checkMoveLimit",
                                                        [](LongPoint, long) { return true; }};
    Slot<LongPoint()> realPos{"realPos", []() -> LongPoint { return {0, 0}; }};
    // Global view and marking line: moved with the stage.
    Slot<void(LongPoint d)> offsetGlobalViewStart{"offsetGlobalViewStart", [](LongPoint) {}};
    Slot<void(LongPoint d)> offsetMarkingLine{"offsetMarkingLine", [](LongPoint) {}};
    // Markers: placing a marker record at its object's move point; dropping it.
    Slot<void(OBJ** marker)> updateMarkerPosition{"updateMarkerPosition", [](OBJ**) {}};
    Slot<void(OBJ** marker)> disposeMarker{"disposeMarker", [](OBJ**) {}};
    // Length measurement: registering a copy of a measured object, renumbering at the end.
    Slot<void(OBJ** from, OBJ** copy, long counter)> appendDuplicateLM{"appendDuplicateLM",
                                                                       [](OBJ**, OBJ**, long) {}};
    Slot<void()> renumberDuplicateLM{"renumberDuplicateLM", [] {}};
    // Packs: drops the temporary child objects of a pack that was copied unselected.
    Slot<void(OBJ** pack)> clearPackChildren{"clearPackChildren", [](OBJ**) {}};
    // Symbol editor: gives a copy its automatic symbol.
    Slot<void(OBJ** obj)> autoSymbol{"autoSymbol", [](OBJ**) {}};
    // The duplicate panels of the program editing tools; without them nothing is copied.
    Slot<short(OBJ** obj)> cellPanel{"cellPanel", [](OBJ**) { return short(0); }};
    Slot<short(WindowPtr window)> arrayPanel{"arrayPanel", [](WindowPtr) { return short(0); }};
    // The global view: the 1 cm scale measured on the live view into the dots-per-centimetre
    // word; 1 when it changed. Without the panel nothing is measured.
    Slot<short(long* value)> scalePanel{"scalePanel", [](long*) { return short(0); }};
};

inline DupHooks& dupHooks() {
    return q7n::hooks::Hooks<DupHooks>::get();
}

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::DupHooks>;
