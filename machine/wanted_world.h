// The lighting world wanted now (0 white light, 1 to 9 the DOAL worlds), kept below the machine's
// events, which switch the lights for it when the stage parks and leaves. Written by the camera's
// lighting switch (camera/doal_lighting.h) and by the windows and checks that pick a world before
// they switch to it.
#pragma once

#include "platform/base/mac_types.h"

extern UInt8 gWantsWorld;
