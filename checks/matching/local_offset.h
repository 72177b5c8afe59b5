// The local offset of one rectangle of a live picture against the same place of a master picture,
// from brightness profiles sampled from both in the same call. The shift is the one where the
// difference of the two profiles is most uniform, so a change of overall brightness between the
// pictures does not move it. A position-adjustment record serves as working storage.
#pragma once

#include "checks/matching/adjust_pos.h"

// 0, or 55 when a profile is too flat (brightness span below 13) or no shift stands out (score
// span below 2.5); paramErr for a missing record, world or buffer, or an area the record or the
// worlds cannot hold. offset (when given) and the record's offset get the shift (v, h); the
// record's medians and residual contrasts are filled. A record marked taught reuses the live
// profiles of an earlier call.
long GetLocalOffsetByAdjustPos(AdjustPosRec** record, Rect area, long range, GWorldPtr live, GWorldPtr master,
                               Point* offset);
// The shift k (0 .. 2 range - 1) at which |fixed[j] - sliding[k + j]| over j < length varies
// least, minus range; scores (2 range floats) get the root mean square of each shift in percent
// of 255. sliding holds length + 2 range values.
long GetAdjustSearchByFlat(const float* sliding, const float* fixed, float* scores, long length, long range);
// The local offset of one rectangle (range 16 when not positive), packed in 32 bits, v low.
SInt32 GetPosOffset1(GWorldPtr live, GWorldPtr master, Rect area, long range);
// The local offset against the best fitting of count master pictures, packed likewise; (0, 0)
// when none fits.
SInt32 GetPosOffset2(GWorldPtr live, const GWorldPtr* masters, Rect area, long range, long count);
