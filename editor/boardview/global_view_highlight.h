// The pulsing highlight that points an object out in the main window's camera view, drawn by the
// global view's result drawing. The stamp debugger and the live refresh ask for it; until the
// global view's drawing is built the highlight draws nothing.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::boardview {

// Draws the highlight once for the object, turned by its angle, at a third of full opacity.
void konoObjectDesu1(OBJ** obj);

} // namespace q7n::boardview
