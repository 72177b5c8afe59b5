// What the stamp filter dialog and picture taking show of a fillet object's red: its red
// percentage, and the choice of the colour-rejection switches.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// The fillet red count of the object's rectangle in world, at the object's red level, as a whole
// percentage of the highest count the rectangle could reach (every pixel at the top level). 0 for
// an object without colour pick, an empty rectangle or a world of another depth than 16 or 32.
long FilletRedPercent(GWorldPtr world, OBJ** obj);

// Pops up at point (local) the colour-rejection menu with a check at the current choice; choosing
// an item sets the rejection switches to that one colour (or off), dismissing it leaves them.
void popUpMenuForRejectColorSelect(Point point);
