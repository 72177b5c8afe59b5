// What the application shell asks of the board view and object editing. The board view fills the
// bag at start-up; until then each entry answers as a board view without A/B side mode.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct BoardViewServices {
    static constexpr const char* kHookBag = "services.boardView";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Restores the A/B side mode at start.
    Slot<void()> StartUpABAB{"StartUpABAB", [] {}};
};

inline BoardViewServices& boardViewServices() {
    return hooks::Hooks<BoardViewServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::BoardViewServices>;
