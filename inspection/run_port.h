// What the per-object checks, the markers and the marking ask of the inspection run above them:
// whether the operator broke the waiting run off.
//
// The run is built on these checks, so the question is a slot here that the run's owner fills at
// start-up. Until then nothing breaks a check off (0).
#pragma once

#include "platform/system/hooks.h"

namespace q7n::inspection {

struct RunPort {
    static constexpr const char* kHookBag = "inspection.run";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The operator's break of a waiting run (0 go on).
    Slot<short()> inspectBreak{"inspectBreak", [] { return short(0); }};
};

inline RunPort& runPort() {
    return q7n::hooks::Hooks<RunPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::RunPort>;
