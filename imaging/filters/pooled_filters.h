// The filters split over the worker pool. Their kernels are this layer's: each wrapper registers
// its kernel with the pool (imaging/tasks) before it posts, so the pool needs no filter code.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// BWbySaturation band by band on the pool, or in one call without a pool.
void MP_BWbySaturation(GWorldPtr w1, GWorldPtr w2, Rect r, long a, long b);
// Blurring bands apart would cut the kernel at every band edge: always one call.
void MP_GaussianBlur(GWorldPtr w, Rect r, float radius);
