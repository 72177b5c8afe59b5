// What the inspection run asks of the special stamp kinds: the checks of the per-object
// judgement. Without that subsystem an object it would judge comes out NG, never passed unseen;
// the matrix check, which judges nothing itself, still reports success.
#pragma once

#include "model/objects/unconfigured_check.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct SpecialStampServices {
    static constexpr const char* kHookBag = "services.specialStamp";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    using Check = Boolean(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);

    // Doughnut, slit-width and scratch checks: false when the object failed (its NG is set).
    Slot<Check> CheckDoughnut{"CheckDoughnut", notConfigured};
    Slot<Check> CheckSlitWidth{"CheckSlitWidth", notConfigured};
    Slot<Check> CheckScratch{"CheckScratch", notConfigured};
    Slot<Check> CheckMatrix{"CheckMatrix", [](WindowRef, GWorldPtr, OBJ**, int) { return Boolean(true); }};
    Slot<Check> ThroughHole_Check{"ThroughHole_Check", notConfigured};
    // The labelling check of its blobs; it sets the object's NG itself.
    Slot<void(GWorldPtr world, OBJ** obj)> labeling_test{"labeling_test",
                                                         [](GWorldPtr, OBJ** obj) { markUncheckedNG(obj); }};

    static Boolean notConfigured(WindowRef, GWorldPtr, OBJ** obj, int) {
        markUncheckedNG(obj);
        return false;
    }
};

inline SpecialStampServices& specialStampServices() {
    return hooks::Hooks<SpecialStampServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::SpecialStampServices>;
