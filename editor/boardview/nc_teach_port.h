// What the board view's NC placement mode and Gerber part-image reader ask of the NC teaching above
// them. Until the teaching registers, the position edit window is taken as cancelled, the join
// window as not opened (nothing joined) and the teaching question as answered without starting
// the teaching. The stamp candidates of a placed NC part are the teaching's CandidancySelectionSub
// (view_hooks.h).
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

struct NCTeachServices {
    static constexpr const char* kHookBag = "editor.ncTeach";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The NC position edit window on the records (a Handle of NCFormat) with the form in *mode; the
    // window's answer is written back into *mode (0 cancelled), true when it is not 0.
    Slot<Boolean(WindowRef window, Handle records, short* mode, Boolean flag)> doEditNCdata{
        "doEditNCdata", [](WindowRef, Handle, short* mode, Boolean) {
            if (mode) {
                *mode = 0;
            }
            return Boolean(false);
        }};
    // The NC join window (argument unused): 0 without a window, 1 after OK, 2 after Cancel or
    // after OK when the cell arrangement that follows ran in full.
    Slot<long(long unused)> Open_VuzoNCJoin{"Open_VuzoNCJoin", [](long) { return 0L; }};
    // The question whether the teaching is to start: 2 when the operator started it, else the
    // alert's answer.
    Slot<short()> ShowMessageOfStartTeaching{"ShowMessageOfStartTeaching", [] { return short(1); }};
};

inline NCTeachServices& ncTeachServices() {
    return hooks::Hooks<NCTeachServices>::get();
}

} // namespace q7n::boardview
