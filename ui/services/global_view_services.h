// What the application shell asks of the whole-board map and the global views.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct GlobalViewServices {
    static constexpr const char* kHookBag = "services.globalView";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Keeps the stamp list window on screen and answers it; null when there is none.
    Slot<void*()> EscapeEuroStampList{"EscapeEuroStampList", []() -> void* { return nullptr; }};
    // Dispose of the large global-view world, close the global display, dispose of the
    // whole-board worlds (none made: nothing to do).
    Slot<void()> ClearBigGVWD{"ClearBigGVWD", [] {}};
    Slot<void()> closeGlobalDp{"closeGlobalDp", [] {}};
    Slot<void()> DisposeVRWorlds{"DisposeVRWorlds", [] {}};
};

inline GlobalViewServices& globalViewServices() {
    return hooks::Hooks<GlobalViewServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::GlobalViewServices>;
