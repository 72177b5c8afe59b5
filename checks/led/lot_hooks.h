// What the lot control asks of the layers above it: its window and modal lot end window, the
// main window's picture and the review server (whether a run is on is the run flag's,
// machine/run_flag.h). Unset, there is no window (the lot end window answers NO) and no review
// server.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::led {

struct LotControlHooks {
    static constexpr const char* kHookBag = "checks.led.lot";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The lot control window: shown, hidden, whether it is shown, and its lot-end button title.
    Slot<void()> showWindow{"showWindow", [] {}};
    Slot<void()> hideWindow{"hideWindow", [] {}};
    Slot<bool()> windowVisible{"windowVisible", [] { return false; }};
    Slot<void()> updateLotEndTitle{"updateLotEndTitle", [] {}};
    // The modal lot end window; its closing result (1: the lot end was accepted).
    Slot<short()> runLotEndWindow{"runLotEndWindow", [] { return short(0); }};
    // Redraws the main window's picture area.
    Slot<void()> invalgMainRect{"invalgMainRect", [] {}};
    // The program change by a board code (the lot's product number): 1 opened, 3 already the
    // current program, anything else nothing opened. Unset, nothing is opened.
    Slot<short(const char* code)> OpenFromBarcodeInput{"OpenFromBarcodeInput",
                                                       [](const char*) { return short(0); }};
    // The lot start and lot end reports to the review server; without a server nothing is sent.
    Slot<OSErr()> TRXLW_LotStart{"TRXLW_LotStart", [] { return OSErr(0); }};
    Slot<void(UInt8 flag)> TRXLW_LotEnd{"TRXLW_LotEnd", [](UInt8) {}};
};

inline LotControlHooks& lotControlHooks() {
    return hooks::Hooks<LotControlHooks>::get();
}

} // namespace q7n::led

extern template class q7n::hooks::Hooks<q7n::led::LotControlHooks>;
