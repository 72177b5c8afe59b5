// What the matching checks ask of the inspection, which is built above them: whether the operator
// broke the running check off (a long scan stops early), and a chip object's body colour that the
// colour replacement paints over. Unset, nothing breaks a check off and no chip has a body colour.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::matching {

struct InspectionPort {
    static constexpr const char* kHookBag = "matching.inspection";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Whether a break of the running check is pending is asked of the machine's run port
    // (machine/run_port.h).
    // The body colour of the chip object at a picture index; false when it has none.
    Slot<Boolean(OBJ** obj, UInt8* red, UInt8* green, UInt8* blue, short index)> getBody_Color{
        "getBody_Color", [](OBJ**, UInt8*, UInt8*, UInt8*, short) { return Boolean(false); }};
};

inline InspectionPort& inspectionPort() {
    return hooks::Hooks<InspectionPort>::get();
}

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::InspectionPort>;
