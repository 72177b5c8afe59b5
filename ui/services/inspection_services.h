// What the application shell asks of the inspection run: the difference cells, the position aid,
// the marking unit and the robot parameters. The inspection layer fills the bag at start-up.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct InspectionServices {
    static constexpr const char* kHookBag = "services.inspection";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Creates the difference cells of the run; false when they cannot be made (the start ends).
    Slot<bool()> iniDiffCell{"iniDiffCell", notYetIniDiffCell};
    // Disposes of the difference cells (none made: nothing to do).
    Slot<void()> disposeDCell{"disposeDCell", [] {}};
    // Re-initialises the position aid.
    Slot<void()> iniPosAid{"iniPosAid", notYetIniPosAid};
    // The marking-unit flag and the bad-marking edit mode.
    Slot<void(short flag)> setHasMarkingUnit{"setHasMarkingUnit", notYetSetHasMarkingUnit};
    Slot<void(Boolean on)> setMarkingEdit{"setMarkingEdit", notYetSetMarkingEdit};
    // Removes the robot parameters (none kept: nothing to do).
    Slot<void()> removeRobotParam{"removeRobotParam", [] {}};

    static bool notYetIniDiffCell();
    static void notYetIniPosAid();
    static void notYetSetHasMarkingUnit(short flag);
    static void notYetSetMarkingEdit(Boolean on);
};

inline InspectionServices& inspectionServices() {
    return hooks::Hooks<InspectionServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::InspectionServices>;
