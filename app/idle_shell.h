// The parts of the application shell that the central idle step and the wait-loop idle still call
// through a bag: the controller's button lines, the main window's state and drawing, the program
// commands' keys and barcode opening, and the shell's own event loop (the command row, the message
// line and the main mode they call directly). Their owners in the shell fill the bag at start-up;
// until then each entry answers as the shell without that part does (no main window: nothing
// active, no key pressed), or forwards to the toolkit's shell hooks where those already answer.
#pragma once

#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::app {

struct IdleShell {
    static constexpr const char* kHookBag = "app.idleShell";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The command a controller button line (null: the remote-control receiver's event) makes of
    // the working command.
    Slot<short(const char* line, short job)> serialButton{"serialButton", defaultSerialButton};
    // The mouse in the main window's coordinates.
    Slot<Point()> mouseInMainWindow{"mouseInMainWindow", [] { return Point{}; }};
    // The kind of the next pending event (0 none).
    Slot<short()> nextEventKind{"nextEventKind", [] { return short(0); }};
    // Whether the main window is the active window, and the front non-floating one.
    Slot<bool()> mainWindowIsActive{"mainWindowIsActive", [] { return false; }};
    Slot<bool()> frontIsMainWindow{"frontIsMainWindow", [] { return false; }};
    // Whether a point (main window coordinates) lies in the main window's board view.
    Slot<bool(Point mouse)> PtInMainWin{"PtInMainWin", [](Point) { return false; }};
    // Invalidates the whole main window.
    Slot<void()> invalidateMainWindow{"invalidateMainWindow", [] {}};
    // A shortcut key of the program commands, and a menu shortcut.
    Slot<void(char key, UInt32 when)> shortCutKeys{"shortCutKeys", [](char, UInt32) {}};
    Slot<void(short key)> runShortcutMenuKey{"runShortcutMenuKey", [](short) {}};
    // Opens the program that belongs to the barcode read last; true when one was opened (it may
    // change the working command).
    Slot<bool(short* job, short flag)> doOpenFileFromBarcodeWithPcbWidth{"doOpenFileFromBarcodeWithPcbWidth",
                                                                         [](short*, short) { return false; }};
    // Frees the memory the program can spare.
    Slot<void()> freeMem{"freeMem", [] {}};
    // Redraws the LAN icon.
    Slot<void()> DrawLANStatICon{"DrawLANStatICon", [] {}};
    // The inspection information window.
    Slot<bool()> shouldShowInspectionInfo{"shouldShowInspectionInfo", [] { return false; }};
    Slot<void(short show)> ShowInspectionInfo{"ShowInspectionInfo", [](short) {}};
    // One event of the shell's own event loop; false when none came.
    Slot<bool(EventRecord& event)> EventLoop2{"EventLoop2", [](EventRecord&) { return false; }};
    // The main window's key handling.
    Slot<void(EventRecord& event)> MainVuzoKeyDownMain{"MainVuzoKeyDownMain", [](EventRecord&) {}};

    static short defaultSerialButton(const char* line, short job);
};

inline IdleShell& idleShell() {
    return hooks::Hooks<IdleShell>::get();
}

} // namespace q7n::app

extern template class q7n::hooks::Hooks<q7n::app::IdleShell>;
