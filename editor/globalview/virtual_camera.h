// The virtual camera: while a whole-board map is loaded, every live frame is the part of the map
// the camera would see at the stage's position.
#pragma once

#include "platform/base/mac_types.h"

extern long gOLTsideLampFFONCount;

Boolean swap2VRScreen();
