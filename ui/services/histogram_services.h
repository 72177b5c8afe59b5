// What the application shell asks of the learned-difference and histogram checks.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct HistogramServices {
    static constexpr const char* kHookBag = "services.histogram";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Clears the histogram analysis (none made: nothing to do).
    Slot<void()> clear_HistDeAnalyze{"clear_HistDeAnalyze", [] {}};
    // Whether the histogram editor is the key window.
    Slot<bool()> Is_VuzoHistDe_KeyWindow{"Is_VuzoHistDe_KeyWindow", [] { return false; }};
};

inline HistogramServices& histogramServices() {
    return hooks::Hooks<HistogramServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::HistogramServices>;
