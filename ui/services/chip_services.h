// What the inspection run asks of the chip and IC lead inspection: the checks of the per-object
// judgement. Without that subsystem an object it would judge comes out NG, never passed unseen.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/services/unconfigured_check.h"

namespace q7n::services {

struct ChipServices {
    static constexpr const char* kHookBag = "services.chip";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The IC lead-gap check: 0 good, -1 broken off by the operator, any other value NG (32,767:
    // the leads could not be measured). Its counts stay in the object.
    Slot<short(WindowRef window, GWorldPtr world, OBJ** obj)> checkLegShort{
        "checkLegShort", [](WindowRef, GWorldPtr, OBJ**) { return short(32767); }};
    // The chip and IC checks: false when the part failed.
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** obj, int analysis)> CheckChipParts{
        "CheckChipParts", [](WindowRef, GWorldPtr, OBJ**, int) { return Boolean(false); }};
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** obj, int analysis)> Check_IC{
        "Check_IC", [](WindowRef, GWorldPtr, OBJ**, int) { return Boolean(false); }};
    // Body colour `index` of a chip object (8-bit channels); false when it has none at that index
    // (without the chip inspection no object has body colours).
    Slot<Boolean(OBJ** obj, UInt8* red, UInt8* green, UInt8* blue, short index)> getBody_Color{
        "getBody_Color", [](OBJ**, UInt8*, UInt8*, UInt8*, short) { return Boolean(false); }};
};

inline ChipServices& chipServices() {
    return hooks::Hooks<ChipServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ChipServices>;
