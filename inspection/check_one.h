// The per-object check of the inspection step, and its registration with the model.
//
// The pack judgement of the model judges each child of a pack with checkObjOne. The model may not
// include the inspection run, so the run registers its checkObjOne (and the view conversions the
// packs place their children with and stamps are fitted with) into the model's hooks: call
// registerPackChecks() once at start-up, after the inspection run is ready.
#pragma once

#include "model/objects/obj_record.h"

// Judges one object outside the field loop in the board world (or, when that is not the live
// frame, the world that fits the object's zoom), in the main window clipped to the live view;
// port and clip are restored. Non-zero to go on, 0 when the inspection must stop. Sets the
// object's NG bit, NG code, NG detail byte and found offset.
long checkObjOne(OBJ** obj);

namespace q7n::inspection {
// Fills the model's pack hooks with checkObjOne and the zoom conversions of the view, and the
// stamps' conversions between the zoomed and plain scales.
void registerPackChecks();
} // namespace q7n::inspection
