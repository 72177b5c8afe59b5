// The model's program state put back to its start-up values.
#include "model/program_state.h"

#include "model/objects/group_numbers.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/undo.h"
#include "model/settings/sys_config.h"

namespace q7n::model {

void resetProgramState() {
    // Clearing works on the current side, so gSide steps through every side and is set to side A
    // only afterwards.
    for (long s = 0; s < kSideCount; ++s) {
        gSide = s;
        clearObjHiSpeed();
    }
    gSide = kSideA;
    // The records these pointed to went with the lists, so the pointers must not outlive them.
    gSelObj = gLastCellAidObj = nullptr;
    gQuit = 0;
    upeddata = 0;
    upedconfig = 0;
    undoJob = kUndoNone;
    undoswitch = 1;
    undoJobSave = kUndoNone;
    undoRobotPosition = LongPoint{0, 0};
    sideUndoSide = 0;
    gHitObj = nullptr;
    ClearGroupID();
}

} // namespace q7n::model
