// The picked-colour painting split over the worker task pool.
#pragma once

#include "platform/toolbox/quickdraw.h"

// PaintColor over the rectangle, one horizontal band per task of the pool (the tasks only read
// src and write disjoint rows of dst); returns when every band is painted. Without the pool, from
// inside a task, or before the colour kernels are registered, one PaintColor call on this thread.
void MP_PaintSpuitColor(GWorldPtr src, GWorldPtr dst, Rect rect, unsigned long colour, float tolerance,
                        unsigned long paint);
