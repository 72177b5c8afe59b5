// What the application shell asks of the program editing tools: the stamp palette.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct EditToolServices {
    static constexpr const char* kHookBag = "services.editTools";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Disposes of the stamp palette (none made: nothing to do).
    Slot<void()> disposeStampPallet_{"disposeStampPallet_", [] {}};
};

inline EditToolServices& editToolServices() {
    return hooks::Hooks<EditToolServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::EditToolServices>;
