// The teaching windows' entries in the teaching code's bags.
#include "teach/panels/teach_panels_registration.h"

#include "teach/panels/candidacy_obj.h"
#include "teach/teach_hooks.h"

namespace q7n::teach {

void registerTeachPanels() {
    // The stamp candidates window for a new object.
    teachHooks().Open_CandidacyObj_Win = [](OBJ** obj, const char* name, SInt32 zData, long ncMode) {
        return Open_CandidacyObj_Win(obj, name, zData, ncMode);
    };
}

} // namespace q7n::teach
