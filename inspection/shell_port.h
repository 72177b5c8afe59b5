// What the per-object checks, the markers and the run ask of the application shell and its panels
// above the inspection layer: the main window's message line, the analysis
// overlay and whether the stamp debugger started an analysis, the cell-aid area editor, the
// command row's step toggle and pause button, the preview and overlay windows, and the end of a
// board as one BoardResult (the headless writer prints it; the window shows the board through
// its banner and message line).
//
// The shell sits above the inspection layer, so each question is a slot here that it fills at
// start-up. Until then each slot answers as a machine without that window or panel: nothing is
// shown, told or hidden, no debugger runs and no editor opens. The stamp debugger's collection
// and its stamp trials are not asked here: it registers as a watcher of the judgements while it
// is on (inspection/judgement_watchers.h).
#pragma once

#include "inspection/board_result.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct ShellPort {
    static constexpr const char* kHookBag = "inspection.shell";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows a text of the run on the main window's message line (written out as well when the
    // application runs without a display; review/message_port.h's messageLine is not).
    Slot<void(const char* text)> runMessageLine{"runMessageLine", [](const char*) {}};
    // The robot layout's step pictures are told to its registered table
    // (inspection/step_pictures.h).
    // The analysis overlay window over the TV picture hidden. Without the window there is
    // nothing to hide.
    Slot<void()> hideOverlayTVWindow{"hideOverlayTVWindow", [] {}};
    // Opens the cell-aid area editor for a cell-aid object: the editor's answer (no editor: none
    // opens, 0).
    Slot<long(OBJ** obj)> Open_EditCellAidArea{"Open_EditCellAidArea", [](OBJ**) { return 0L; }};

    // The end of a board as the shell shows it, handed over once the board is judged, its NG point
    // list made and its result line written, before the banner waits. Without a shell nothing.
    Slot<void(const BoardResult& result)> showBoardEnd{"showBoardEnd", [](const BoardResult&) {}};
    // The step toggle of the command row is gRunMode (inspection/run_state.h).
    // The pause button of the command row is on (the operator stopped the judgement).
    Slot<bool()> pauseButtonOn{"pauseButtonOn", [] { return false; }};
    // Shows the object's pictures in the preview window; nothing without the main window.
    Slot<void(OBJ** obj)> preViewPicWdPic{"preViewPicWdPic", [](OBJ**) {}};
    // The analysis overlay window over the TV picture: whether it is open and shown. Without the
    // window it is not.
    Slot<bool()> overlayTVWindowShown{"overlayTVWindowShown", [] { return false; }};
    // The single transient warning of the shell: whether it shows, opened with a text, its stop
    // time in ticks after it appeared, and closed. Without the shell no warning shows.
    Slot<bool()> IsVisibleWarningMessage{"IsVisibleWarningMessage", [] { return false; }};
    Slot<void(const char* text)> OpenWarningMessage{"OpenWarningMessage", [](const char*) {}};
    Slot<void(long ticks)> SetStopMessageTick{"SetStopMessageTick", [](long) {}};
    Slot<void()> CloseWarningMessage{"CloseWarningMessage", [] {}};
};

inline ShellPort& shellPort() {
    return q7n::hooks::Hooks<ShellPort>::get();
}

// Whether the shell's warning shows now: a run closes it only then. One writer: the warning window
// (ui/message_window.cpp), when it opens and when it goes.
bool warningMessageShown();
void setWarningMessageShown(bool shown);

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::ShellPort>;
