// What the step machine asks of the OCR lighting, a device a machine may lack: each slot starts as
// the answer of a machine without it.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::inspection {

struct RunStepHooks {
    static constexpr const char* kHookBag = "inspection.runSteps";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The OCR lighting back to the inspection's (no OCR lighting set: nothing to reset).
    Slot<void()> OCR_ResetInspectionLighting{"OCR_ResetInspectionLighting", [] {}};
    // The OCR object's lighting for a camera setup index: 1 when it must wait for that setup
    // (no OCR lighting: never).
    Slot<long(OBJ** obj, SInt16 index)> OCR_SetInspectionLighting{"OCR_SetInspectionLighting",
                                                                  [](OBJ**, SInt16) { return 0L; }};
};

inline RunStepHooks& runStepHooks() {
    return hooks::Hooks<RunStepHooks>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::RunStepHooks>;
