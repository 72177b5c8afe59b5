// The right-angle turn of an area: the small turn (within about ±21 degrees) that brings the
// straight edges of a captured area parallel to the image axes, estimated from the energy of long
// straight edges at trial angles, coarse to fine. The cell aid straightens its area by it; the
// cell-aid editor reads the coarse ratio as a quality figure.
//
// Guarantees:
//  - The answer is 0 when there is no clear result: the coarse scan's lowest/highest edge-energy
//    ratio is 0 (no edge at all) or above the acceptance limit (an area without straight edges
//    gives about the same energy at every angle, ratio near 1).
//  - Turning the area by the answer (the platform rotation, positive counter-clockwise on the
//    screen, as the cell aid turns its worlds) makes its edges run along the axes, to a quarter of a
//    degree.
//  - Of two equal highest energies the first angle scanned (the smaller offset) wins.
//  - The copies and scratch buffers are made once per call and reused for every angle; nothing is
//    kept between calls but the acceptance limit.
#pragma once

#include "imaging/vimage/vimage.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The acceptance limit: the largest coarse lowest/highest ratio that still counts as a clear
// result. Initially 0.05; the preference record keeps it in percent.
void setTurn2RightAngleLimit(float limit);
float getTurn2RightAngleLimit();

// The rectangle of a world (clipped to its bounds) as a 32-bit ARGB buffer. A 32-bit world is
// described in place (false); a 16-bit world is converted into a new block whose rows are
// width x 4 bytes rounded up to 16, which the caller frees with std::free (true). An empty
// rectangle, a world without pixels or another depth leave the buffer empty (data null, false).
Boolean GWorld2vImage_Buffer16(GWorldPtr world, Rect rect, vImage_Buffer* out);

// Edge energy of the source turned by angle degrees: direction 1 the edges that run down the
// columns, direction 0 along the rows, each kept only where it runs straight for at least k
// pixels (5 % of the width or height, odd, 3 to 21). rotated and scratch have the source's size and
// hold rubbish afterwards. trimX and trimY (both non-zero) inset the counted rectangle by those
// shares of the width.
unsigned long getEdgeCount(const vImage_Buffer* source, vImage_Buffer* rotated, vImage_Buffer* scratch,
                           float angle, int direction, float trimX, float trimY);

// The turn in degrees that straightens the area rect of world, 0 when there is no clear result;
// with qualityOnly the coarse ratio instead.
float Turn2RightAngle(GWorldPtr world, Rect rect, short qualityOnly);
