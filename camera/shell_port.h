// What the camera layer asks of the layers above it: the global views' record of where the stage
// arrived against where it was sent, the debug buffer of the application shell, and the side lamp
// levels that the calibration keeps. Until an owner fills a slot it answers as a machine without
// that feature: nothing is recorded, there is no debug buffer, and the side lamp level is 0.
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

namespace q7n::camera {

struct ShellPort {
    static constexpr const char* kHookBag = "camera.shell";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Records a pair of reached and requested stage positions; the global views keep them only
    // while a cell-image record is loaded, so the moves ask only then (recordStagePosition).
    Slot<void(LongPoint reached, LongPoint target)> addPostionCorrespondence{"addPostionCorrespondence",
                                                                             [](LongPoint, LongPoint) {}};
    // Hands the frame just settled to the shell's debug buffer.
    Slot<void()> approvalDebugBuffer{"approvalDebugBuffer", [] {}};
};

inline ShellPort& shellPort() {
    return hooks::Hooks<ShellPort>::get();
}

// A cell-image record is loaded, so the global views keep the stage positions. One writer: the
// global views' record (editor/globalview/real_pos.cpp), when it loads a record or forgets it.
inline bool gCellImageRecordLoaded = false;

// A stage move's reached and requested positions, handed to the global views while they keep them.
inline void recordStagePosition(LongPoint reached, LongPoint target) {
    if (gCellImageRecordLoaded) shellPort().addPostionCorrespondence(reached, target);
}

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::ShellPort>;
