// What the checks' setting editors ask of the filter editor above them: a new picture of the
// edited object. The filter editor fills the slot at start-up; until then no picture is taken.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::matching {

struct PicturePort {
    static constexpr const char* kHookBag = "matching.pictures";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // A new picture of the object replaces its pictures; false when none was taken.
    Slot<bool(OBJ** obj)> TakeNewPicture{"TakeNewPicture", [](OBJ**) { return false; }};
};

inline PicturePort& picturePort() {
    return hooks::Hooks<PicturePort>::get();
}

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::PicturePort>;
