// What the window toolkit asks of the application shell above it: the central idle step, the
// command row, the message line, the main menu's enabled state and the event passes. The shell
// fills the bag at start-up; until then each entry answers as a program without a main window.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"

#include <string_view>

namespace q7n::ui {

struct ShellHooks {
    static constexpr const char* kHookBag = "ui.shell";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // One pass of the central idle step, as a modal dialog's filter runs it while it is open.
    Slot<void()> idleStep{"idleStep", [] {}};
    // The active command of the button row (0 none).
    Slot<short()> findCommandJob{"findCommandJob", [] { return short(0); }};
    // Makes the pause button of the row active.
    Slot<void()> activePauseButton{"activePauseButton", [] {}};
    // A function key's command (the key's number); 0 when it did nothing.
    Slot<short(short key)> functionKeyJob{"functionKeyJob", [](short) { return short(0); }};
    // Shows one line (at most 255 bytes) on the main window's message line; empty clears it.
    Slot<void(std::string_view text)> drawMsg{"drawMsg", [](std::string_view) {}};
    // The same line blinking, in the given text size.
    Slot<void(std::string_view text, short textSize)> drawMsgBlink{"drawMsgBlink",
                                                                   [](std::string_view, short) {}};
    // Disables (true) or enables again (false) the main menu, as a dialog does while it exists.
    Slot<void(Boolean disable)> disableMenu{"disableMenu", [](Boolean) {}};
    // Brings the eject item of the menu up to date.
    Slot<void()> adjustEjectMenu{"adjustEjectMenu", [] {}};
    // Hands one event to the shell's event dispatch.
    Slot<void(EventRecord& event)> eventPass{"eventPass", [](EventRecord&) {}};
    // One pass of the shell's own event loop (the older windows' loop); false when no event came.
    Slot<Boolean()> eventLoop2{"eventLoop2", [] { return Boolean(false); }};
    // One turn of the wait-loop idle (mode 1 also redraws the live view): 0 when nothing came,
    // the controller's event letter, or a negative error number.
    Slot<short(short mode)> idling{"Idling", [](short) { return short(0); }};
    // Text of the controller's last error report, as the wait-loop idle kept it (empty: none).
    Slot<std::string_view()> idlingErrorMessage{"gSerialIdling_ErrorMessage",
                                                [] { return std::string_view{}; }};
    // Lets the live video run again when a modal alert paused it.
    Slot<void()> unpauseVideo{"unpauseVideo", [] {}};
};

inline ShellHooks& shellHooks() {
    return hooks::Hooks<ShellHooks>::get();
}

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::ShellHooks>;
