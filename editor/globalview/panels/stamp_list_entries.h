// The plain entry points of the stamp list that the other subsystems call: they forward to the
// stamp list panel. Main thread only.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::globalview {

// Recounts the stamps' objects on the open list; what the panel answers.
long UpdateTTLEuroStampList();
// Selects the stamp on the open list.
void StampTouchEuroStampList(OBJ** stamp);
// Shows or hides the list.
void ShowHideEuroStampList(bool show);
// Switches the list between every object and the objects of the selected stamps only.
void SwitchOnlyStampForEuroStamp();
// Leaves the only-selected-stamps mode, then closes the list.
void CloseEuroStampList();

} // namespace q7n::globalview
