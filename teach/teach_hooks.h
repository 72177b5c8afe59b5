// Calls from the teaching code to the windows above it and to services not built yet.
//
// The candidates window is a Qt window of teach/panels, which fills its slot at start-up; without
// it no window can be made and the answer is the one of a window that cannot be loaded: nothing
// done (the NC position edit window likewise: cancelled). The object's parameter editor and the filter editor
// are the application's, which fills their slots; without it the editor answers "refused" and closing does
// nothing. Arranging solder-ball objects into blocks has no owner yet: nothing to mark.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::teach {

struct TeachHooks {
    static constexpr const char* kHookBag = "teach.selection";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The stamp candidates window for a new object is asked of the board view's editor port
    // (editor/boardview/editor_dispatch.h: Open_CandidacyObj_Win), which the teaching panels fill.
    // The object's parameter editor is the board view's own editObjectFilter
    // (editor/boardview/editor_dispatch.h).
    // Hides the object filter editor (EditFilter_Close with 2).
    Slot<void()> closeFilterEditor{"closeFilterEditor", [] {}};
    // Marks that solder-ball objects must be arranged into blocks.
    Slot<void()> solderBallNeedArrangeBlock{"solderBallNeedArrangeBlock", [] {}};
    // The NC position edit window on the records, run modally: the form result, 0 when cancelled
    // or when no window can be made.
    Slot<short(Handle records)> open_NCPosEdit_Win{"open_NCPosEdit_Win", [](Handle) { return short(0); }};
    // The open position edit window ordered out (non-zero) or back to the front.
    Slot<void(short hide)> showHide_NCPosEdit_Win{"showHide_NCPosEdit_Win", [](short) {}};
    // A button of the main window's command row is switched on or off through the machine's
    // robot marker editor port (machine/robo_mk_edit.h: hiliteButton).
    // The whole main window drawn again.
    Slot<void()> invalMainWindow{"invalMainWindow", [] {}};
    // The stamp-information check of a text the NC import read: -128 when it is no
    // stamp-information file (the text stays the caller's); otherwise the check took the text and
    // answers 0 when it read it. Until the stamp-information file registers, no text is one.
    Slot<short(Handle text)> ReadStampINFOFile{"ReadStampINFOFile", [](Handle) { return short(-128); }};
    // Whether the operator asked the automatic-paste window to cancel its run (read off the main
    // thread by the whole-board paste). Without the window: never.
    Slot<bool()> automatic_paste_canceled{"automatic_paste_canceled", [] { return false; }};
};

inline TeachHooks& teachHooks() {
    return hooks::Hooks<TeachHooks>::get();
}

} // namespace q7n::teach

extern template class q7n::hooks::Hooks<q7n::teach::TeachHooks>;
