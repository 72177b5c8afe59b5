// The automatic cell arrangement of the current board side: whether it can run, the full run,
// the run that keeps out what cannot take part, and the question that offers either. An object
// cannot take part while it is visible and is an NC object (not joined to a stamp yet) or has an
// empty frame; hidden objects never take part and never block. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::edit {

// What the arrangement asks of the application above it: the arrangement menu items and the
// stamp menu reset once the cells are combined (without an application there is no menu).
struct AutoDealHooks {
    static constexpr const char* kHookBag = "editor.autoDeal";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<void()> resetAutoDeal{"resetAutoDeal", [] {}};
};

inline AutoDealHooks& autoDealHooks() {
    return q7n::hooks::Hooks<AutoDealHooks>::get();
}

// The bits an object kept out of an arrangement carries: hidden, and hidden only for the moment.
constexpr UInt32 kKeptOutOfArrangement = kObjFlagHidden | kObjFlagHiddenForMoment;

// Counts the visible objects of the current side and those of them that cannot take part; true
// when none cannot. (The plain question is files::possibleAutoDeal.)
bool possibleAutoDeal(long* visible, long* excluded);
// The arrangement: undo discarded, every visible object made part of the active cell, the cells
// gathered, the lead-gap objects paired, the pack centres stored, the change counted and the map
// drawn again. False, with nothing changed, when it is not possible.
bool autoDeal();
// The arrangement with the objects that cannot take part kept out for its length; afterwards each
// of them carries exactly the hidden bits it had before (an object the user hid stays hidden).
void autoDeal_Forcibly();
// Asks and arranges. True only when there was nothing to ask (every visible object, possibly
// none, cannot take part); *done (may be null) is set when a full arrangement ran.
bool autoDeal_Partly(UInt8* done);
// After a cell optimisation: when the arrangement is possible the menus are reset (resetAutoDeal)
// and true is returned.
bool autoDealByCellOptimize();
// Every pack of sides A and B gets its stored original centre back at the centre of its frame.
void HS_clearOriginalObjectCenter();

} // namespace q7n::edit

extern template class q7n::hooks::Hooks<q7n::edit::AutoDealHooks>;
