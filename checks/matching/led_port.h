// What the crack detection asks of the LED checks, which are built above it: the bubble-check item,
// the LED item and the LED direction settings of the program. Unset, no bubble check is set up
// (item 0), no LED item either and the direction is the plain one, so the crack pictures are not
// taken.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::matching {

struct LedPort {
    static constexpr const char* kHookBag = "matching.led";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<long()> gBubbleCheckItem{"gBubbleCheckItem", [] { return 0L; }};
    Slot<long()> gLEDItem{"gLEDItem", [] { return 0L; }};
    // The LED's direction setting: true turns the crack frame's search across.
    Slot<bool()> gLED_Direction{"gLED_Direction", [] { return false; }};
};

inline LedPort& ledPort() {
    return hooks::Hooks<LedPort>::get();
}

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::LedPort>;
