// The arithmetic of stamp snapping: how coarse the picture search runs, the score a match must
// beat, and how thick the frame of a snap is drawn.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::snapping {

// The search runs 2 levels reduced, and one level more for every eighth of the board view the
// stamp's rectangle covers (2 for an empty view).
short reductionLevel(const Rect& stamp, const Rect& view);
// The score a match must beat for a box: the threshold, lowered by one for every 15 pixels of the
// box's mean side (at most 20), never below 30.
long scoreToBeat(long threshold, const Rect& box);
// 0 when the score does not beat the bar; else 1 ... 3 by how far it beats it towards 100.
short snapLevel(long score, long bar);
// Whether the box is too small in either direction to snap at all.
bool tooSmallToSnap(const Rect& box, long smallest);

} // namespace q7n::snapping
