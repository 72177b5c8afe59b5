// Calls from the stamp store and the stamp copies up to subsystems above the model: the program
// editing tools (stamp-number index, borrowed stamp pictures), the stamp database (time stamps),
// the board view (board blocks, zoom scales), the inspection run (bad-marking offsets) and the
// learned-difference check (its mask).
//
// Each slot is filled by its owner at start-up. Until then a slot answers as the machine does
// without that feature: no index table (lookups walk the stamp side), no borrowed pictures, no
// zoomed board scale (the rectangle stays), no learned-difference masks, no stamp database to
// time-stamp for.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::model {

struct StampHooks {
    static constexpr const char* kHookBag = "model.stamps";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Editing tools: the stamp of a number from their stamp-number index table, null when none.
    Slot<OBJ**(short number)> stampIndexTable{"stampIndexTable", [](short) -> OBJ** { return nullptr; }};
    // Editing tools: fills an object's empty picture slots with copies of the stamp pictures it
    // borrows; refreshes the borrowed-picture references of every object of a stamp.
    Slot<void(OBJ** obj)> fillBorrowedPictures{"fillBorrowedPictures", [](OBJ**) {}};
    Slot<void(OBJ** stamp)> refreshBorrowedPictures{"refreshBorrowedPictures", [](OBJ**) {}};
    // Editing tools: rebuilds the borrowed-picture references of every stamp for the objects
    // that use them (flag 1: with progress).
    Slot<void(long flag)> setReferStampPicsAll{"setReferStampPicsAll", [](long) {}};
    // Stamp database: renews the stamp's time stamp for an edit of the given change bits.
    Slot<void(OBJ** stamp, short changeBits)> setTimeStampForEdit{"setTimeStampForEdit", [](OBJ**, short) {}};
    // Board view: arranges the board blocks before the stamps get sort numbers.
    Slot<void()> arrangeBoardBlocks{"arrangeBoardBlocks", [] {}};
    // Inspection run: converts a rectangle to the zoomed (true) or unzoomed (false) board scale;
    // updates an object's bad-marking offset after its outline changed from oldRect.
    Slot<void(Rect* r, bool toZoomed)> convertZoomRect{"convertZoomRect", [](Rect*, bool) {}};
    Slot<void(OBJ** obj, Rect oldRect)> updateBadMarkOffset{"updateBadMarkOffset", [](OBJ**, Rect) {}};
    // Learned-difference check: rebuilds the learned-difference mask of a HISTs object.
    Slot<void(OBJ** obj)> rebuildHistMask{"rebuildHistMask", [](OBJ**) {}};
    // Application shell: the main window's title (empty without a main window), for log lines.
    Slot<std::string()> mainWindowTitle{"mainWindowTitle", [] { return std::string(); }};
};

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::StampHooks>;
