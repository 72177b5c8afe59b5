// What the fillet judgement of IC leads asks of the chip and IC lead inspection, which is built on
// the inspection layer: the leads its last lead-gap check found, and the point records of a
// lead-gap object.
//
// Each question is a slot here that the chip inspection fills at start-up. Until then no lead was
// found and no point record can be stored.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::fillet {

// A point record of an IC lead-gap object: what was judged where. Type 8 a fillet judged good at a
// lead, 4 judged NG.
struct LegShortInfo {
    SInt16 type = 0;
    Rect rect{0, 0, 0, 0};
    SInt16 word1 = 0, word2 = 0;
    OBJ** obj = nullptr;
    Rect display{0, 0, 0, 0};
};

struct ChipPort {
    static constexpr const char* kHookBag = "inspection.fillet.chip";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The lead rectangles the last IC lead-gap check found, in order (an empty rectangle is a gap in
    // the list); none without the chip inspection.
    Slot<std::vector<Rect>()> leadRects{"gleadRectList", [] { return std::vector<Rect>{}; }};
    // Adds a point record to a lead-gap object; false when it could not be stored (nowhere to
    // store it without the chip inspection).
    Slot<Boolean(OBJ** gap, const LegShortInfo& record)> addShortPoint{
        "addShortPoint", [](OBJ**, const LegShortInfo&) { return Boolean(false); }};
};

inline ChipPort& chipPort() {
    return q7n::hooks::Hooks<ChipPort>::get();
}

} // namespace q7n::inspection::fillet

extern template class q7n::hooks::Hooks<q7n::inspection::fillet::ChipPort>;
