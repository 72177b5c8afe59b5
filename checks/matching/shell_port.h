// What the matching checks ask of the application shell and of its windows not built yet: the
// whole-board map's offset between two pictures (the crack picture is placed by it), and the stamp
// snapping settings (the absorption stamp closes when they changed). Unset, the pictures lie on
// each other and nothing changed; the settings window logs its debt.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::matching {

struct ShellPort {
    static constexpr const char* kHookBag = "matching.shell";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The offset of second's content against first (two 32-bit worlds of one size), packed as
    // horizontal << 16 | (vertical & 0xFFFF).
    Slot<SInt32(GWorldPtr first, GWorldPtr second)> getMainImageOffset{
        "getMainImageOffset", [](GWorldPtr, GWorldPtr) { return SInt32(0); }};
    // The modal stamp snapping settings; true when a value was changed and accepted.
    Slot<bool()> Open_SetNewton{"Open_SetNewton", [] {
                                    Q7N_NOT_YET("Open_SetNewton");
                                    return false;
                                }};
};

inline ShellPort& shellPort() {
    return hooks::Hooks<ShellPort>::get();
}

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::ShellPort>;
