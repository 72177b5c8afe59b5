// The two-pass strip search that aligns a frame in its capture against a reference picture; the
// run refines a trial's place with it.
//
// The search keeps every shifted frame inside the searched world, so no comparison reads outside
// its pixels; among equal scores the first (smallest) offset wins, because every pixel of distance
// costs 10 on top of the difference.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

// Aligns frame (in/out) in world against refRect of reference by two strip searches of at most
// range pixels each way; a frame narrower than tall takes doFindObjV, any other doFindObjH. The
// last argument is not read.
void doFindObj(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
               long halfWidth, Boolean unused);
// Horizontal offsets first (with a horizontal strip), then vertical ones.
void doFindObjV(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
                long halfWidth);
// Vertical offsets first, then horizontal ones.
void doFindObjH(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
                long halfWidth);

} // namespace q7n::inspection
