// Who takes what the controller line carries besides command replies: the loader's texts and the
// controller's error reports. Each slot starts as the machine's own receiver; a service window
// that watches the loader channel or the error reports puts its own receiver in for as long as it
// is open, and puts the bag back when it closes.
#pragma once

#include "machine/controller_errors.h"
#include "machine/loader_channel.h"
#include "platform/system/hooks.h"

namespace q7n::machine {

struct LineReceivers {
    static constexpr const char* kHookBag = "machine.lineReceivers";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // A loader text, STX included, or the notice of a dropped frame.
    Slot<int(const char* text)> loaderText{"Ch2Inport", [](const char* t) { return Ch2Inport(t); }};
    // An error report: the code and the text after '!'; the handler's result.
    Slot<short(short code, const char* text)> errorReport{
        "doSDXError", [](short c, const char* t) { return doSDXError(c, t); }};
};

inline LineReceivers& lineReceivers() {
    return q7n::hooks::Hooks<LineReceivers>::get();
}

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::LineReceivers>;
