// The small red-image operations of the fillet judgement: the fillet overlay of the live view, the
// red difference of two 16-bit worlds into the difference cells, and the red accumulator.
//
// 16-bit worlds hold big-endian 1-5-5-5 pixels. The fillet channel is red, or blue while the side
// lamp is blue (gSideLedIsBlue). Every read is kept to the part of the bounds that all the worlds
// given hold.
#pragma once

#include "imaging/numeric/diff_cell.h"
#include "inspection/fillet/fillet_hooks.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// The red difference of a (or-ed with c / divisor where c is not 0) and b over a's bounds: each
// pixel's difference is written back into b as a pixel of the fillet channel only, and added
// (red widened from 5 to 8 bits) to its cell and to the total, which is returned. The cells'
// differences and colour sums are cleared first. 0 when a world is missing or not 16-bit.
long SubRedBits(GWorldPtr a, GWorldPtr b, GWorldPtr c, DiffCell* cells, short divisor);
// Adds the fillet channel minus 16 of every pixel of source to the 16-bit word of sum at the same
// place (wrapping).
void StatisticsFilletRed(GWorldPtr source, GWorldPtr sum);
// Copies from of source onto to of target in blend mode with pure red (pure blue with the blue
// side lamp) as the blend colour; the target's blend colour is white again afterwards.
void DisplayFilletBlendCopy(GWorldPtr source, GWorldPtr target, Rect from, Rect to);
// The fillet overlay: rect of source filtered with the object's filter in a 16-bit work world and
// blended into target. Nothing when a world is missing or the work world cannot be made.
void DisplayFillte(OBJ** obj, Rect rect, GWorldPtr source, GWorldPtr target);
