// What the central idle step and the start-up still ask of the main window through a bag: the
// next pending event, whether it is active and in front, its
// invalidation, and the inspection information window. Until an owner fills an entry it answers
// as the shell without that part does (no main window: nothing active, no event pending).
#pragma once

#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::app {

struct IdleShell {
    static constexpr const char* kHookBag = "app.idleShell";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The kind of the next pending event (0 none).
    Slot<short()> nextEventKind{"nextEventKind", [] { return short(0); }};
    // Whether the main window is the active window, and the front non-floating one.
    Slot<bool()> mainWindowIsActive{"mainWindowIsActive", [] { return false; }};
    Slot<bool()> frontIsMainWindow{"frontIsMainWindow", [] { return false; }};
    // Invalidates the whole main window.
    Slot<void()> invalidateMainWindow{"invalidateMainWindow", [] {}};
    // The inspection information window.
    Slot<bool()> shouldShowInspectionInfo{"shouldShowInspectionInfo", [] { return false; }};
    Slot<void(short show)> ShowInspectionInfo{"ShowInspectionInfo", [](short) {}};
};

inline IdleShell& idleShell() {
    return hooks::Hooks<IdleShell>::get();
}

} // namespace q7n::app

extern template class q7n::hooks::Hooks<q7n::app::IdleShell>;
