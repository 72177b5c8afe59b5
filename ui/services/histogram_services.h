// What the application shell asks of the learned-difference and histogram checks.
#pragma once

#include "model/objects/unconfigured_check.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct HistogramServices {
    static constexpr const char* kHookBag = "services.histogram";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Clears the histogram analysis (none made: nothing to do).
    Slot<void()> clear_HistDeAnalyze{"clear_HistDeAnalyze", [] {}};
    // Whether the histogram editor is the key window.
    Slot<bool()> Is_VuzoHistDe_KeyWindow{"Is_VuzoHistDe_KeyWindow", [] { return false; }};
    // The checks of the per-object judgement. Without the learned-difference checks a histogram
    // object comes out NG (never passed unseen) and the extra-part check has no result (-1).
    Slot<void(GWorldPtr world, OBJ** obj)> HistDeCheck{"HistDeCheck",
                                                       [](GWorldPtr, OBJ** obj) { markUncheckedNG(obj); }};
    Slot<short(OBJ** obj, GWorldPtr world, Boolean show)> EPNoise{
        "EPNoise", [](OBJ**, GWorldPtr, Boolean) { return short(-1); }};
    Slot<void(OBJ** obj, GWorldPtr world)> RegistEP_ErrorPic{"RegistEP_ErrorPic", [](OBJ**, GWorldPtr) {}};
    Slot<void(GWorldPtr world, OBJ** obj)> EPEditView{"EPEditView", [](GWorldPtr, OBJ**) {}};
};

inline HistogramServices& histogramServices() {
    return hooks::Hooks<HistogramServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::HistogramServices>;
