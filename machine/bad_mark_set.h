// The bad-mark marking settings panel ("BadMarkSet"): how NG boards are marked with the pen (dots,
// lines along chosen board edges), the marking corners, the pen offset, wait and home, and the NG
// count from which a board is marked by its lines. It can measure the pen offset and run a test
// marking of the current board's NG places.
//
// The NG place list and the marking thread belong to the inspection run, above this layer: the
// panel asks for them through BadMarkSetHooks.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

struct badNGList;

namespace q7n::machine {

// What the test marking asks of the inspection run. Until it registers there is no NG place and
// the marker cap does not open, so no test marking starts.
struct BadMarkSetHooks {
    static constexpr const char* kHookBag = "machine.badMarkSet";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The NG places of the current side to mark with the way (1 dots, 2 lines); null when none.
    Slot<badNGList*(long way)> getNgPoint{"getNgPoint",
                                          [](long) { return static_cast<badNGList*>(nullptr); }};
    Slot<long(badNGList* list)> ngPointCount{"ngPointCount", [](badNGList*) { return 0L; }};
    // The NG count from which the four corners are marked instead of the places.
    Slot<bool(long count)> checkTooManyNgs{"checkTooManyNgs", [](long) { return false; }};
    // The list's first four places become the corners of its edge rectangle.
    Slot<void(badNGList* list)> remakeNgPoint{"remakeNgPoint", [](badNGList*) {}};
    Slot<void(badNGList* list)> disposeBadNGListPtr{"disposeBadNGListPtr", [](badNGList*) {}};
    // Opens (true) or closes the marker cap; whether it is open.
    Slot<Boolean(Boolean open)> doMarkingCap{"doMarkingCap", [](Boolean) { return Boolean(false); }};
    // Gives the list what the marking thread reads: the way, the edges, the pen offset and the
    // corner rectangle.
    Slot<void(badNGList* list, long way, long edges, LongPoint penOffset, LongRect corners)> setUpTestMarking{
        "setUpTestMarking", [](badNGList*, long, long, LongPoint, LongRect) {}};
    // One step of the marking thread on the list (its cooperative thread's entry); null once it
    // has ended.
    Slot<void*(void* list)> markingThread{"markingThread", [](void*) { return static_cast<void*>(nullptr); }};
    // The marking thread's end flag is read through the copy-bits window bag's threadEnd
    // (platform/qd/copy_bits.h); here it is cleared, and set for a thread disposed of early.
    Slot<void()> clearThreadEnd{"clearThreadEnd", [] {}};
    Slot<void()> abandonMarkingThread{"abandonMarkingThread", [] {}};
};

BadMarkSetHooks& badMarkSetHooks();

// Creates the one panel on first use and opens it; true when it is shown.
Boolean Open_BadMarkSet();

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::BadMarkSetHooks>;
