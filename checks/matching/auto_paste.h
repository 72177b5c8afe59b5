// The entry points of the automatic stamp paste: they prepare the picture and the undo state
// around the paste service of the NC teaching, which matches the stamp and places the copies.
//
// AutomaticPasteObjCell and AutomaticPasteObjAll run on the main thread. AutomaticPasteMultiObjToGV
// runs on a thread of the automatic-paste window: everything it hands to the main thread (undo,
// the cell order, the board map and the window's notifications) is posted to the main run loop in
// the order it happens, and it touches no object list of the board itself; its copies of the
// stamps live in a list of their own.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Pastes the stamp in the current cell: the result of the cell paste, or 0 when the object's
// lighting world does not exist in live geometry or the board world cannot be saved. The board
// world shows the same picture afterwards as before.
long AutomaticPasteObjCell(OBJ** obj);
// Pastes the stamp over the whole board: the result of the board paste (-108 when the stamp could
// not be copied).
long AutomaticPasteObjAll(OBJ** obj);
// Pastes each stamp over the whole board in turn and writes its result: a stamp answered -1
// (nothing to paste) is skipped, the first result below -1 stops the rest and is returned; else 0.
long AutomaticPasteMultiObjToGV(OBJ** const* objs, long* results, long count);

namespace q7n::matching {

constexpr long kUndoJobAutoPaste = 3; // the undo job after a paste over the whole board

// What the paste entries ask of the layers above them.
struct AutoPasteHooks {
    static constexpr const char* kHookBag = "matching.autoPaste";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    // The automatic cell arrangement: rebuilds the cell order of the program; false when the
    // arrangement is not possible (nothing changed).
    Slot<bool()> autoDeal{"autoDeal", defaultAutoDeal};
    // Redrawing the board map is asked of the variation shell's bag (files/variation_menu.h).
    // The NC teaching's paste: matches the stamp in the cell picture of the world and places
    // objects at the hits (no NC teaching: 0).
    Slot<long(OBJ** stamp, GWorldPtr world)> doAutomaticPasteObjToCell{"doAutomaticPasteObjToCell",
                                                                       [](OBJ**, GWorldPtr) { return 0L; }};
    // Pastes the stamp over the whole-board image: -1 when its picture has too few features, a
    // value below -1 a failure that stops a paste of several stamps, otherwise the paste's result.
    // May be called off the main thread.
    Slot<long(OBJ** stamp)> AutomaticPasteObj_ByGV{"AutomaticPasteObj_ByGV", [](OBJ**) { return 0L; }};
    // The automatic-paste window's notifications (main thread).
    Slot<void(double fraction)> automatic_paste_progress{"automatic_paste_progress", [](double) {}};
    Slot<void(OBJ** stamp)> automatic_paste_will_start{"automatic_paste_will_start", [](OBJ**) {}};
    Slot<void(OBJ** stamp, bool success)> automatic_paste_finished{"automatic_paste_finished",
                                                                   [](OBJ**, bool) {}};

    static bool defaultAutoDeal();
};
AutoPasteHooks& autoPasteHooks();

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::AutoPasteHooks>;
