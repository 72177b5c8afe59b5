// What the inspection run asks of the chip and IC lead inspection: the checks of the per-object
// judgement. Without that subsystem an object it would judge comes out NG, never passed unseen.
#pragma once

#include "model/objects/unconfigured_check.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

#include <vector>

struct OBJ;

// A point record of an IC lead-gap object: what was judged where. Type 8 a fillet judged good at a
// lead, 4 judged NG.
struct LegShortInfo {
    SInt16 type = 0;
    Rect rect{0, 0, 0, 0};
    SInt16 word1 = 0, word2 = 0;
    OBJ** obj = nullptr;
    Rect display{0, 0, 0, 0};
};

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
    // The lead rectangles the last IC lead-gap check found, in order (an empty rectangle is a gap in
    // the list); none without the chip inspection.
    Slot<std::vector<Rect>()> leadRects{"gleadRectList", [] { return std::vector<Rect>{}; }};
    // Adds a point record to a lead-gap object; false when it could not be stored (nowhere to
    // store it without the chip inspection).
    Slot<Boolean(OBJ** gap, const LegShortInfo& record)> addShortPoint{
        "addShortPoint", [](OBJ**, const LegShortInfo&) { return Boolean(false); }};
};

inline ChipServices& chipServices() {
    return hooks::Hooks<ChipServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ChipServices>;
