// What the stamp database client asks of its panel window, which lives in database/panels/ above
// the window toolkit. Without a panel (headless runs) there is no window: nothing is visible,
// nothing to refresh or close.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::db {

struct ClientPanelHooks {
    static constexpr const char* kHookBag = "database.clientPanel";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Whether the panel's window exists and is on screen (its alerts then belong to it).
    Slot<bool()> panelVisible{"panelVisible", [] { return false; }};
    // Shows the controller's rows, buttons, mode and cover anew.
    Slot<void()> refreshClientPanel{"refreshClientPanel", [] {}};
    // Takes the panel's window off the screen.
    Slot<void()> closeClientWindow{"closeClientWindow", [] {}};
};

} // namespace q7n::db

extern template class q7n::hooks::Hooks<q7n::db::ClientPanelHooks>;
