// What the chip editor asks of the layers above it: the stamp-name sheet of the editing tools,
// which names the golden stamp. Until the editing tools register, the sheet is cancelled and no
// name passes.
#pragma once

#include "platform/system/hooks.h"

class QWidget;

namespace q7n::chip {

struct ChipPartsPorts {
    static constexpr const char* kHookBag = "checks.chipPanels";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Runs the shared name-input sheet on the window with a preset name; the typed name goes into
    // name (at least 1,024 bytes). Answers the sheet's return code: 1 accepted, 0 cancelled.
    Slot<int(QWidget* window, const char* preset, char* name)> HS_InputName{
        "HS_InputName", [](QWidget*, const char*, char*) { return 0; }};
    // Validates a typed stamp name into buffer (1,024 bytes); false when it is refused.
    Slot<bool(const char* typed, char* buffer)> HS_vuzo_checkInputName{
        "HS_vuzo_checkInputName", [](const char*, char*) { return false; }};
};

ChipPartsPorts& chipPartsPorts();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::ChipPartsPorts>;
