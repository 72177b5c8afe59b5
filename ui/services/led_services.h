// What the application shell asks of the LED package inspection and its lot control. Without a
// registration there is no LED line: no time-out to watch and no lot window.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct LedServices {
    static constexpr const char* kHookBag = "services.led";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The LED line's inspection-start time-out; true when the waiting time ran out and the
    // operator was told.
    Slot<bool()> TRXLW_inspectionStartTimeout{"TRXLW_inspectionStartTimeout", [] { return false; }};
    // Whether the lot allows a run to start (no lot control: always).
    Slot<bool()> TRXLW_canInspectionStart{"TRXLW_canInspectionStart", [] { return true; }};
    // The end of a board: counting it, and after the printouts the automatic lot end.
    Slot<void()> TRXLW_checkNumberOfNG{"TRXLW_checkNumberOfNG", [] {}};
    Slot<void()> TRXLW_AutoLotEndAction{"TRXLW_AutoLotEndAction", [] {}};
    // After a program was loaded: the open lot's numbers back into the system.
    Slot<void()> TRXLW_SetLotAndOperatorNo{"TRXLW_SetLotAndOperatorNo", [] {}};
    // Opens the LED line's lot control window.
    Slot<void()> TRXLW_openLotControlWindow{"TRXLW_openLotControlWindow", [] {}};

    // The LED package check's settings the crack detection reads: the selected check item (the
    // crack functions work only for item 1), the item bits (value 2 suppresses the crack capture)
    // and the package orientation (set: the single crack zone lies in the body's right half).
    // Without an LED check no item is selected.
    Slot<long()> gBubbleCheckItem{"gBubbleCheckItem", [] { return 0L; }};
    Slot<long()> gLEDItem{"gLEDItem", [] { return 0L; }};
    Slot<bool()> gLED_Direction{"gLED_Direction", [] { return false; }};
};

inline LedServices& ledServices() {
    return hooks::Hooks<LedServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::LedServices>;
