// What the application shell asks of the NG review, the side cameras and the companion
// applications: the message port, the NG-review companion and the overlay window.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct ReviewServices {
    static constexpr const char* kHookBag = "services.review";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Opens the system's own message port for the companion applications under that name.
    Slot<void(const char* name)> initMessagePort{"initMessagePort", notYetInitMessagePort};
    // Ends the NG-review companion (none running: nothing to do).
    Slot<void()> close_iq7n{"close_iq7n", [] {}};
    // Closes the overlay window (none open: nothing to do).
    Slot<void()> CloseOverLayWinQ7N{"CloseOverLayWinQ7N", [] {}};

    static void notYetInitMessagePort(const char* name);
};

inline ReviewServices& reviewServices() {
    return hooks::Hooks<ReviewServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ReviewServices>;
