// What the application shell asks of the inspection run, alignment and NG marking. The run layer
// fills the bag at start-up; until then each entry answers as a machine without a marking unit.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct InspectionRunServices {
    static constexpr const char* kHookBag = "services.inspectionRun";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The marking-unit flag.
    Slot<long()> hasMarkingUnit{"hasMarkingUnit", [] { return 0L; }};
    Slot<void(long flag)> setHasMarkingUnit{"setHasMarkingUnit", [](long) {}};
    // The bad-marking edit mode.
    Slot<void(Boolean on)> setMarkingEdit{"setMarkingEdit", [](Boolean) {}};
    // Creates the difference cells of the run; false when they cannot be made (the start ends).
    Slot<bool()> iniDiffCell{"iniDiffCell", notYetIniDiffCell};
    // Disposes of the difference cells (none made: nothing to do).
    Slot<void()> disposeDCell{"disposeDCell", [] {}};
    // Re-initialises the position aid.
    Slot<void()> iniPosAid{"iniPosAid", notYetIniPosAid};
    // Removes the robot parameters (none kept: nothing to do).
    Slot<void()> removeRobotParam{"removeRobotParam", [] {}};

    static bool notYetIniDiffCell();
    static void notYetIniPosAid();
};

inline InspectionRunServices& inspectionRunServices() {
    return hooks::Hooks<InspectionRunServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::InspectionRunServices>;
