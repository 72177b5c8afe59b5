// What the board view's NC placement mode and Gerber part-image reader ask of the NC teaching above
// them. Until the teaching registers, the position edit window is taken as cancelled.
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
};

inline NCTeachServices& ncTeachServices() {
    return hooks::Hooks<NCTeachServices>::get();
}

} // namespace q7n::boardview
