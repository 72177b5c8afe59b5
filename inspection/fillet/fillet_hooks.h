// What the fillet judgement asks of the run above it: the object's filter chain, the NG
// picture, the analysis mode and the total inspection time. The run fills the bag at start-up; until then
// nothing is filtered and no NG picture is registered. The judgement of one part of a masked object goes
// through the bag too, so that the frame-by-frame check can be watched.
#pragma once

#include <utility>

#include "checks/color/fillet_spectrum.h"
#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::fillet {

struct FilletHooks {
    static constexpr const char* kHookBag = "inspection.fillet";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The object's filter chain over rect of world (averaged companion world, averaging size).
    Slot<void(GWorldPtr world, Rect rect, GWorldPtr work, OBJ** obj, long averaging)> filtering{
        "filtering", [](GWorldPtr, Rect, GWorldPtr, OBJ**, long) {}};
    // Registers the NG picture of an object; its answer is the check's result.
    Slot<Boolean(OBJ** obj, GWorldPtr world)> registErrorPic{"registErrorPic",
                                                             [](OBJ**, GWorldPtr) { return Boolean(true); }};
    // The camera field without the red emphasis (zoomed or not); none: no red rejection.
    Slot<GWorldPtr(bool zoomed)> plainWorld{"plainWorld", [](bool) { return GWorldPtr(nullptr); }};
    // The red-profile comparison of spectrum mode: score and signed red deviation; the colour
    // checks' own comparison unless a test puts its answers.
    Slot<std::pair<long, long>(OBJ** obj, GWorldPtr capture, GWorldPtr picture, Rect rect, long passMark)>
        filletSpectrumCheck{"filletSpectrumCheck", FilletSpectrumCheck};
    // The run's analysis mode (the operator steps through the working pictures) is asked of the
    // pack port (model/stamps/pack_hooks.h).
    // The DOAL demonstration of a repeat run: the live view shows stored DOAL targets.
    Slot<bool()> doalDemonstration{"doalDemonstration", [] { return false; }};
    // Adds the microseconds of one judgement to the run's total inspection time.
    Slot<void(UInt32 micros)> addInspectTime{"addInspectTime", [](UInt32) {}};
    // The fillet judgement of one object (checkObjOneFillet).
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** obj)> checkObjOneFillet{"checkObjOneFillet",
                                                                                  defaultCheck};

    static Boolean defaultCheck(WindowRef window, GWorldPtr world, OBJ** obj);
};

FilletHooks& filletHooks();

} // namespace q7n::inspection::fillet

extern template class q7n::hooks::Hooks<q7n::inspection::fillet::FilletHooks>;
