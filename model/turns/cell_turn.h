// Turning and flipping the cell (the objects of the current side whose cell flag is set: one
// circuit of a multi-circuit board) as one unit: the move points turn or flip about the centre of
// the cell, and each object turns or flips within its camera view. A positive angle turns
// clockwise on the screen. Both are undoable; a refusal or failure undoes everything done so far.
#pragma once

#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::model {

// The "not configured" answers that take more than a line.
GWorldPtr plainCellWorkWorld();
void plainCellError(short list, short index);
void plainCellErrorText(std::string_view text);
bool plainCellRollObject(OBJ** obj, short clockwiseDegrees, double cx, double cy);
bool plainCellMirrorObject(OBJ** obj, Rect newRect, Rect oldRect, short code);

struct CellTurnHooks {
    static constexpr const char* kHookBag = "model.cellturns";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Board view: an object's clip (the frame, or the zoom view's bounds for a zoom object while a
    // zoom view is shown). The camera frame, the unit conversions, the move point, the progress
    // cursor and the marker placement are asked of DupHooks (model/objects/dup_hooks.h).
    Slot<Rect(OBJ** obj)> clip{"GetVDClip", [](OBJ**) { return Rect{0, 0, 480, 640}; }};
    // The offscreen world the pictures are redrawn through (null when memory is short).
    Slot<GWorldPtr()> workWorld{"workWorld", plainCellWorkWorld};
    // One object turned clockwise about the view centre, its pictures included; false when a
    // picture could not be turned (its pixels could not be locked or recorded).
    Slot<bool(OBJ** obj, short clockwiseDegrees, double cx, double cy)> rollObject{"doRollObj",
                                                                                   plainCellRollObject};
    // One object flipped from its old rectangle into the new one.
    Slot<bool(OBJ** obj, Rect newRect, Rect oldRect, short code)> mirrorObject{"doMirrorObj",
                                                                               plainCellMirrorObject};
    // Alerts: a numbered error text; the error alert with a text.
    Slot<void(short list, short index)> error{"doError", plainCellError};
    Slot<void(std::string_view text)> errorText{"ErrorX", plainCellErrorText};
};

inline CellTurnHooks& cellTurnHooks() {
    return q7n::hooks::Hooks<CellTurnHooks>::get();
}

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::CellTurnHooks>;

// Turns the cell by 180, 90 or -90 degrees; 1 when turned, 0 when there is no cell or the job was
// refused or failed (and undone).
short doRollCell(short degrees);
// Flips the cell left to right (code 0) or top to bottom (1); 1 when every object was flipped.
// Packs and histogram stamps in the cell are named in an alert, flipped or not.
short doMirrorCell(short code);
