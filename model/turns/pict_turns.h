// Turning pictures and regions through offscreen worlds, and drawing a picture at an angle. Every
// work world is disposed before returning; a world that cannot be made gives null (nothing drawn).
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// A new picture turned counter-clockwise by a quarter or half turn (other angles copy it), keeping
// its tag and header flag; at 0 a copy of the handle. Null for a null picture or no memory.
PicHandle RollPicture(PicHandle picture, short degrees);
// A new picture turned a quarter: counter-clockwise when ccw is non-zero, else clockwise. Tag and
// header flag are not carried.
PicHandle turnPict90(PicHandle picture, UInt8 ccw);
// A new region turned by the angle as the world rotation turns; at exactly 0 an equal copy. Null
// for an empty region or when a world cannot be made.
RgnHandle RollRgn(RgnHandle region, float degrees);
// The picture turned by the angle and drawn, fitted into fit, in the current port; the rectangle it
// was drawn in. A null picture draws nothing and gives place.
Rect DrawPictureInAngle(PicHandle picture, Rect fit, Rect place, short degrees);
