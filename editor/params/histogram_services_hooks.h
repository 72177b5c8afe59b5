// What the filter editor asks of the histogram checks' board services: finding the board object
// that a collected picture's object number names.
//
// The histogram checks fill the slot when they are built; until then no object is found, and the
// stage stays where it is.
#pragma once

#include <cstdint>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::params {

struct HistogramServicesHooks {
    static constexpr const char* kHookBag = "params.histogramServices";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The object of the current side whose number is objNum (kind 0: any kind), looking inside
    // packs: the pack is answered and its matching member put in *member. With move set and no
    // object found, the stage goes to the position the number holds. Null when none matches.
    Slot<OBJ**(std::uint64_t objNum, short kind, OBJ*** member, unsigned char move)> VuzoDeJump2Obj{
        "VuzoDeJump2Obj", [](std::uint64_t, short, OBJ***, unsigned char) -> OBJ** { return nullptr; }};
};

inline HistogramServicesHooks& histogramServicesHooks() {
    return hooks::Hooks<HistogramServicesHooks>::get();
}

} // namespace q7n::params
