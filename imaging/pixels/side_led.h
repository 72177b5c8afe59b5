// The colour of the side LEDs, which decides the lamp channel of every red-world and labelling
// kernel (blue instead of red). It lives here, at the lowest layer that reads it, beside the live
// view's worlds; the machine layer's lighting set-up writes it, and the shell copies it from the
// preference word at start-up. Its second writer is the whole-board map loader
// (editor/globalview/vr_screen.cpp), which takes the colour of the machine that made the map from
// the map file's header, and the map sets (editor/globalview/map_sets.cpp) put this machine's own
// colour back when the map is dropped. Kernels only read it.
#pragma once

#include "platform/base/mac_types.h"

// Non-zero: the side LEDs are blue (the blue channel is combined instead of red); 0: red.
extern SInt32 gSideLedIsBlue;
