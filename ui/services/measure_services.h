// What the application shell asks of the measurement and special checks: the angle-measurement
// companion and the area measure.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct MeasureServices {
    static constexpr const char* kHookBag = "services.measure";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Tells the angle-measurement companion its window order (-1 close, 0 normal); without the
    // companion nothing is told.
    Slot<void(short order)> Send_Angle_Measure_WindowOrder{"Send_Angle_Measure_WindowOrder", [](short) {}};
    // Dispose of the area-measure class and its worlds (none made: nothing to do).
    Slot<void()> DisposeAreaMeasureClass{"DisposeAreaMeasureClass", [] {}};
    Slot<void()> DisposeAreaMeasureWorlds{"DisposeAreaMeasureWorlds", [] {}};
    // Launches the measurement companion.
    Slot<void()> Launch_measurementq7n{"Launch_measurementq7n", [] {}};
};

inline MeasureServices& measureServices() {
    return hooks::Hooks<MeasureServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::MeasureServices>;
