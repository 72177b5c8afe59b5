// What the inspection run asks of the application shell: the command row's step toggle and pause
// button, the message line, the preview and overlay windows, the filter editor and the stamp
// debugger, and the end of a board as the shell shows it. The shell fills the port at start-up;
// until then each slot answers as a machine without a main window: the step toggle and the pause
// button are off and nothing is shown. The command row's current command and its pause button light
// are asked through the machine's shell hooks (machine/machine_hooks.h), and short texts of the
// message line through the object edit hooks (model/objects/edit_hooks.h), which ask the same.
#pragma once

#include "inspection/run/board_result.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct ShellPort {
    static constexpr const char* kHookBag = "inspection.run.shell";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The end of a board as the shell shows it, handed over once the board is judged, its NG point
    // list made and its result line written, before the banner waits. Without a shell nothing.
    Slot<void(const BoardResult& result)> showBoardEnd{"showBoardEnd", [](const BoardResult&) {}};
    // The step toggle of the command row (gRunMode); refused in high-speed mode.
    Slot<SInt32()> runMode{"runMode", [] { return SInt32(0); }};
    // Shows a text on the main window's message line.
    Slot<void(const char* text)> messageLine{"messageLine", [](const char*) {}};
    // The robot-type image of the first object of a field (no robot layout: nothing).
    Slot<void(OBJ** obj)> setRoboTypeImage{"setRoboTypeImage", [](OBJ**) {}};
    // The filter editor's statistics: after each object's judgement with the world and the
    // judged rectangle, at the end of a board with the first object and no world (no filter
    // editor open: nothing).
    Slot<void(OBJ** obj, GWorldPtr world, Rect rect)> EidtFilter_Collection{"EidtFilter_Collection",
                                                                            [](OBJ**, GWorldPtr, Rect) {}};
    // The pause button of the command row is on (the operator stopped the judgement).
    Slot<bool()> pauseButtonOn{"pauseButtonOn", [] { return false; }};
    // Shows the object's pictures in the preview window; nothing without the main window.
    Slot<void(OBJ** obj)> preViewPicWdPic{"preViewPicWdPic", [](OBJ**) {}};
    // The analysis overlay window over the TV picture: whether it is open and shown, and hiding
    // it; whether the analysis was started from the stamp debugger panel. Without the window
    // there is nothing to hide.
    Slot<bool()> overlayTVWindowShown{"overlayTVWindowShown", [] { return false; }};
    Slot<void()> hideOverlayTVWindow{"hideOverlayTVWindow", [] {}};
    Slot<bool()> analyzeFromVuzo{"analyzeFromVuzo", [] { return false; }};
    // A stamp is being debugged in the stamp debugger (no debugger: never).
    Slot<bool()> debuggingStamp{"debuggingStamp", [] { return false; }};
};

inline ShellPort& shellPort() {
    return hooks::Hooks<ShellPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::ShellPort>;
