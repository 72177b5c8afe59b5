// What the machine asks of the inspection run above it: the marking unit's flag (which the
// controller identification also sets) and the run's start when the loader reports a board in
// place. The position aid of every move is read plainly (machine/position_aid.h), as is its stage
// distortion correction (machine/stage_distortion.h).
//
// Until the run registers, each slot answers as a machine without that part: no marking unit,
// world flushes allowed, nothing to clear, start or break.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

namespace q7n::machine {

struct RunPort {
    static constexpr const char* kHookBag = "machine.run";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The marking-unit flag (0 none, 1 or 2 its kind).
    Slot<long()> hasMarkingUnit{"hasMarkingUnit", [] { return 0L; }};
    Slot<void(long flag)> setHasMarkingUnit{"setHasMarkingUnit", [](long) {}};

    // Whether the image worlds may be flushed for a run; starts a run (0: a new board); the
    // operator's break of a waiting run (0 go on). Clearing the finished results of the last board
    // is asked of InspectionFileHooks (files/file_hooks.h).
    Slot<bool()> canFlushWorld{"canFlushWorld", [] { return true; }};
    Slot<void(short mode)> setContRun{"setContRun", [](short) {}};
    Slot<short()> inspectBreak{"inspectBreak", [] { return short(0); }};
    // Drops the run interlock that the finish step raised, so that the next Run request starts.
    Slot<void()> clearFinshed{"clearFinshed", [] {}};
};

inline RunPort& runPort() {
    return q7n::hooks::Hooks<RunPort>::get();
}

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::RunPort>;
