// What the window toolkit asks of the application shell above it: the message line's blinking
// text, the main menu's eject item, the function-key handler, the event passes and the wait-loop
// idle's error report; and what its dialogs ask of the editing tools and the marking unit, not built yet. The
// shell fills the port at start-up; until then each entry answers as a program without a main window. The
// toolkit's other questions to the shell (the command row, the message line, the main menu's
// enabled state, the wait-loop idle) go to the lower bags that ask them already:
// machine/machine_hooks.h, platform/ui/alert_services.h and model/objects/edit_hooks.h.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"

#include <string_view>

struct OBJ;

namespace q7n::ui {

struct ShellPort {
    static constexpr const char* kHookBag = "ui.shell";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows one line (at most 255 bytes) blinking on the main window's message line, in the given
    // text size.
    Slot<void(std::string_view text, short textSize)> drawMsgBlink{"drawMsgBlink",
                                                                   [](std::string_view, short) {}};
    // Brings the eject item of the menu up to date.
    Slot<void()> adjustEjectMenu{"adjustEjectMenu", [] {}};
    // The function-key handler: the key's older key code in the high byte (F1 0x7A00 ... F15
    // 0x7100).
    Slot<void(short code)> functionKeyJob{"functionKeyJob", [](short) {}};
    // Hands one event to the shell's event dispatch.
    Slot<void(EventRecord& event)> eventPass{"eventPass", [](EventRecord&) {}};
    // One pass of the shell's own event loop (the older windows' loop); false when no event came.
    Slot<Boolean()> eventLoop2{"eventLoop2", [] { return Boolean(false); }};
    // Text of the controller's last error report, as the wait-loop idle kept it (empty: none).
    Slot<std::string_view()> idlingErrorMessage{"idlingErrorMessage", [] { return std::string_view{}; }};
    // Runs the global view's result settings panel; non-zero when it was confirmed.
    Slot<long()> setGVResultSet_Vuzo{"setGVResultSet_Vuzo", [] {
                                         Q7N_NOT_YET("setGVResultSet_Vuzo");
                                         return 0L;
                                     }};
    // Opens the marking pen's lift-up stroke panel for the object; its result (0 not changed).
    // The machine's panels fill it; without them nothing opens.
    Slot<long(OBJ** object)> Open_SetMarkPenLiftUpStroke{"Open_SetMarkPenLiftUpStroke",
                                                         [](OBJ**) { return 0L; }};
};

inline ShellPort& shellPort() {
    return hooks::Hooks<ShellPort>::get();
}

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::ShellPort>;
