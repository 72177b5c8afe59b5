// What the inspection run and the matching layer ask of the NC data teaching and automatic stamp
// paste. The NC teaching fills the bag at start-up; until then there is no NC position editor to
// show, no stage walk to start, no automatic-paste window to tell, and a paste places nothing (0).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct NCTeachServices {
    static constexpr const char* kHookBag = "services.ncTeach";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Shows (1) or hides (0) the NC position editor around a message.
    Slot<void(SInt32 show)> ShowHide_NCPosEdit_Win{"ShowHide_NCPosEdit_Win", [](SInt32) {}};
    // Jogs the stage by dragging from the point of the window.
    Slot<void(WindowRef window, Point where)> walkRoundForNCEdit{"walkRoundForNCEdit",
                                                                 [](WindowRef, Point) {}};
    // Matches the stamp in the cell picture of the world and places objects at the hits.
    Slot<long(OBJ** stamp, GWorldPtr world)> doAutomaticPasteObjToCell{"doAutomaticPasteObjToCell",
                                                                       [](OBJ**, GWorldPtr) { return 0L; }};
    // Pastes the stamp over the whole-board image: -1 when its picture has too few features, a
    // value below -1 a failure that stops a paste of several stamps, otherwise the paste's result.
    // May be called off the main thread.
    Slot<long(OBJ** stamp)> AutomaticPasteObj_ByGV{"AutomaticPasteObj_ByGV", [](OBJ**) { return 0L; }};
    // The automatic-paste window's notifications (main thread).
    Slot<void(double fraction)> automatic_paste_progress{"automatic_paste_progress", [](double) {}};
    Slot<void(OBJ** stamp)> automatic_paste_will_start{"automatic_paste_will_start", [](OBJ**) {}};
    Slot<void(OBJ** stamp, bool success)> automatic_paste_finished{"automatic_paste_finished",
                                                                   [](OBJ**, bool) {}};
};

inline NCTeachServices& ncTeachServices() {
    return hooks::Hooks<NCTeachServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::NCTeachServices>;
