// What the board view's windows ask of the main window above them: its Run and Stop buttons.
// Without a main window (tests, tools) nothing is switched.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::boardview {

struct BoardViewPanelsPort {
    static constexpr const char* kHookBag = "editor.boardView.panels";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Switches the command row's Run button, or its Stop button, on.
    Slot<void()> activeRunButton{"activeRunButton", [] {}};
    Slot<void()> activeStopButton{"activeStopButton", [] {}};
};

inline BoardViewPanelsPort& panelsPort() {
    return hooks::Hooks<BoardViewPanelsPort>::get();
}

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::BoardViewPanelsPort>;
