// The LED check's mask builders: the white-on-black LED mask from the lit-island mask and, given
// the picture, the bright foreign colour around the LED marked in the same mask.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Without picture (null): white where the mask is pure red, black elsewhere. With a picture: the
// LED and the dust around it white, the rest black.
void dustDetect2(GWorldPtr picture, GWorldPtr mask, GWorldPtr result, Rect r);

// The older three-picture combination: a's dark pixels white, OR a's mid-tones green, OR b.
void dustDetect(GWorldPtr a, GWorldPtr b, GWorldPtr c, Rect r);
