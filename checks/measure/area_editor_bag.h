// What the solder-paste area services ask of the area editor above them: its window's open,
// close and state, and the parameters it is editing.
//
// The area editor sits above the measurement checks, so each question is a slot here that the
// editor fills when it registers. Until then the editor is closed: nothing opens or closes, the
// state reads 0 and no edited parameters are handed out.
#pragma once

#include "model/objects/universal_convert.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::measure {

struct AreaEditorHooks {
    static constexpr const char* kHookBag = "checks.measure.areaEditor";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Opens the editor for the selected object (the caller has checked the camera path).
    Slot<void()> OpenAreaMeasureClass{"OpenAreaMeasureClass", [] {}};
    // Closes the editor window; the second one also frees what the editor holds (application exit).
    Slot<void()> CloseAreaMeasureClass{"CloseAreaMeasureClass", [] {}};
    Slot<void()> DisposeAreaMeasureClass{"DisposeAreaMeasureClass", [] {}};
    // The editor's open state as the editor reports it; 0 closed.
    Slot<long()> GetAreaMeasureClass{"GetAreaMeasureClass", [] { return 0L; }};
    // True while the editor window is open.
    Slot<bool()> isAreaMeasureWindowOpend{"isAreaMeasureWindowOpend", [] { return false; }};
    // Copies the parameters being edited into out; false, out untouched, while no editor is open.
    Slot<bool(SolPasteParam* out)> GetTempSolderParm{"GetTempSolderParm",
                                                     [](SolPasteParam*) { return false; }};
};

AreaEditorHooks& areaEditorHooks();

} // namespace q7n::measure

extern template class q7n::hooks::Hooks<q7n::measure::AreaEditorHooks>;
