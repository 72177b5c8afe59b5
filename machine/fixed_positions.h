// The machine's fixed positions: the board put position (where the operator or the loader changes
// boards), the NG board put position, the user's home, the marking pen's home, and the calibration
// and scale positions. Every fixed move closes the door first and leaves the put position through
// the machine events.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

bool movePCBPutPosition(void (*idle)());
bool movePCBPutPositionForNG_Y();
bool gotoUserHomePosition(void (*idle)());
bool movePenHomePosition(void (*idle)());
bool gotoCalib(WindowRef window);
bool gotoScale(WindowRef window);
bool gotoPCBWithSetPos();
// Clamps a target into the stage's travel (the machine and corner-reference offsets counted).
void PutInMoveArea(LongPoint* p);
// Asks before the stage leaves the put position on machines with a door; true to go on.
bool ConfirmationOutOfHome();

namespace q7n::machine {

// What the fixed moves ask of the layers above: the up-down camera's calibration position and the
// A/B continuous check (the loader panel's buttons are the machine's own, machine/loader_panel.h).
// Until their owners register, nothing happens.
struct FixedPositionHooks {
    static constexpr const char* kHookBag = "machine.fixedPositions";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<void()> moveUpDownCamCalibrationPosition{"moveUpDownCamCalibrationPosition", [] {}};
    Slot<void()> ABContinuousPutPCBPosition{"ABContinuousPutPCBPosition", [] {}};
    Slot<void(WindowRef window)> redrawWindow{"redrawWindow", [](WindowRef) {}};
};

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::FixedPositionHooks>;
