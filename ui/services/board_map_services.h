// What the application shell asks of the whole-board map and the global views. Their layer fills
// the bag at start-up; until then each entry answers as a machine without lamp-life counting, no
// stamp list window and no global-view worlds.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct BoardMapServices {
    static constexpr const char* kHookBag = "services.boardMap";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The lamp-life check (flag 0: at start).
    Slot<void(long flag)> doCheckLampLife{"doCheckLampLife", [](long) {}};
    // Keeps the stamp list window on screen and answers it; null when there is none.
    Slot<void*()> EscapeEuroStampList{"EscapeEuroStampList", []() -> void* { return nullptr; }};
    // Dispose of the large global-view world, close the global display, dispose of the
    // whole-board worlds (none made: nothing to do).
    Slot<void()> ClearBigGVWD{"ClearBigGVWD", [] {}};
    Slot<void()> closeGlobalDp{"closeGlobalDp", [] {}};
    // Opens the global view (no global views: nothing to do).
    Slot<void()> openGlobalView{"openGlobalView", [] {}};
    Slot<void()> DisposeVRWorlds{"DisposeVRWorlds", [] {}};
    // The offset of second's content against first (two 32-bit worlds of one size), packed as
    // horizontal << 16 | (vertical & 0xFFFF), from their row and column profiles. Until the
    // whole-board map measures it, no offset (0).
    Slot<SInt32(GWorldPtr first, GWorldPtr second)> getMainImageOffset{"getMainImageOffset",
                                                                       [](GWorldPtr, GWorldPtr) {
                                                                           Q7N_NOT_YET("getMainImageOffset");
                                                                           return SInt32(0);
                                                                       }};
    // Draws the current side's global view image scaled into area of the current port with the
    // stamp blend level; without global views nothing.
    Slot<void(Rect area, long blendLevel)> drawGlobalViewInMap{"drawGlobalViewInMap", [](Rect, long) {}};
    // The lamp-life check of the stopped machine.
    Slot<void(long flag)> doCheckLampLifeInterval{"doCheckLampLifeInterval", [](long) {}};
    // The bounding box of the move points of the side's visible objects; false when the side
    // has none (and without the whole-board map no move area is known).
    Slot<bool(long side, LongRect* area)> getMoveAreaRect{"getMoveAreaRect",
                                                          [](long, LongRect*) { return false; }};
};

inline BoardMapServices& boardMapServices() {
    return hooks::Hooks<BoardMapServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::BoardMapServices>;
