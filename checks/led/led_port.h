// What the LED check's whole-board operations ask of the main window above them: the large
// message over the live view (texts in UTF-8). The message line and the board map are told to the
// board display (model/objects/board_display.h). Unset, nothing is shown.
#pragma once

#include <string_view>

#include "platform/system/hooks.h"

namespace q7n::led {

struct LedPort {
    static constexpr const char* kHookBag = "checks.led";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // A large message of the kind (1 blue, 2 green, any other red) over the live-view rectangle,
    // left for the seconds or until the mouse leaves it.
    Slot<void(const char* text, short kind, float seconds)> Overlay_message{"Overlay_message",
                                                                            [](const char*, short, float) {}};
};

inline LedPort& ledPort() {
    return hooks::Hooks<LedPort>::get();
}

} // namespace q7n::led

extern template class q7n::hooks::Hooks<q7n::led::LedPort>;
