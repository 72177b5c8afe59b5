// What the NC data reading and the NC record operations ask of the windows above them. The
// automatic stamps from a part list and the position edit window are windows of the teaching's
// panels, which fill these slots at start-up. Until then no automatic stamp is made and the
// position edit window is taken as cancelled.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"

namespace q7n::teach {

struct NCDataHooks {
    static constexpr const char* kHookBag = "teach.ncData";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The automatic stamps of a part list read by getNCFile: the window of their rules, then one
    // stamp per part name of the text (columns split at separator; noSizeColumns when the list has
    // no body width and height). The owner sets gJointSameNameStamp when it made stamps.
    Slot<void(Handle text, char separator, bool noSizeColumns)> NCAutoStamp{"NCAutoStamp",
                                                                            [](Handle, char, bool) {}};
    // The position edit window on the records in a form (0 the NC form; 1, 2, 3 a Gerber form,
    // opened with all zoom on and without flips or turns): its answer, 0 when cancelled or refused.
    Slot<short(Handle records, short form)> Open_NCPosEdit_Win{"Open_NCPosEdit_Win",
                                                               [](Handle, short) { return short(0); }};
};

inline NCDataHooks& ncDataHooks() {
    return hooks::Hooks<NCDataHooks>::get();
}

} // namespace q7n::teach

extern template class q7n::hooks::Hooks<q7n::teach::NCDataHooks>;
