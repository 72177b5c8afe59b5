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

#include <functional>

#include "model/objects/obj_record.h"

namespace q7n::model {

struct StampHooks {
    // Editing tools: the stamp of a number from their stamp-number index table, null when none.
    std::function<OBJ**(short number)> stampIndexTable;
    // Editing tools: fills an object's empty picture slots with copies of the stamp pictures it
    // borrows; refreshes the borrowed-picture references of every object of a stamp.
    std::function<void(OBJ** obj)> fillBorrowedPictures;
    std::function<void(OBJ** stamp)> refreshBorrowedPictures;
    // Stamp database: renews the stamp's time stamp for an edit of the given change bits.
    std::function<void(OBJ** stamp, short changeBits)> setTimeStamp;
    // Board view: arranges the board blocks before the stamps get sort numbers.
    std::function<void()> arrangeBoardBlocks;
    // Inspection run: converts a rectangle to the zoomed (true) or unzoomed (false) board scale;
    // updates an object's bad-marking offset after its outline changed from oldRect.
    std::function<void(Rect* r, bool toZoomed)> convertZoomRect;
    std::function<void(OBJ** obj, Rect oldRect)> updateBadMarkOffset;
    // Learned-difference check: rebuilds the learned-difference mask of a HISTs object.
    std::function<void(OBJ** obj)> rebuildHistMask;
};

StampHooks& stampHooks();
StampHooks defaultStampHooks();

// Restores the hooks at scope end (tests).
class ScopedStampHooks {
public:
    ScopedStampHooks() : saved_(stampHooks()) {}
    ~ScopedStampHooks() { stampHooks() = saved_; }
    ScopedStampHooks(const ScopedStampHooks&) = delete;
    ScopedStampHooks& operator=(const ScopedStampHooks&) = delete;

private:
    StampHooks saved_;
};

} // namespace q7n::model
