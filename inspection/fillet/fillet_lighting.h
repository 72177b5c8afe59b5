// The fillet lighting of a camera field: the lamp outputs set before the stage moves to a field.
//
// The lamps are switched by controller output commands ("O<n>\r" on, "O-<n>\r" off) for outputs 19
// (DOAL lamp), 20 (white LED), 21 and, on the RGB machine, 23 (DOAL free-flash), 22 and 24 (green
// and blue lamps of the RGB machine). Each state mirror changes only when its command was
// accepted, so a command the controller refused is sent again for the next field.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Sets the lamps for the field at the board position (the block number is not used); the object
// that asked for the DOAL world, else the fillet object of the field, else none.
OBJ** SetFilletObjCondition(LongPoint position, short block);

// The stored gain set an object's temporary-gain-set number names: 1 to 8 name sets 0 to 7, any
// other number set 0.
long filletGainSetIndex(long number);

// Makes the red world of the field just captured and publishes it in gRedWorldPtr: from the DOAL
// frames while the free-flash lighting is on, else from the captured frame and a second grab (the
// redder of the two). None while the live worlds or their companions cannot be had.
// With a window the live view is refreshed with the world redCaptureViewWorld names.
GWorldPtr CaptureRedScreen(WindowRef window);
// The world the live view shows after a red capture: one of the first five stored DOAL targets in
// the DOAL demonstration with the free-flash lighting on, else the board frame that does not hold
// the red world.
GWorldPtr redCaptureViewWorld(bool demonstration);
