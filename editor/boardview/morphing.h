// Carrying a program over to a board whose layout is stretched or skewed: every object's move
// point goes through the piecewise remapping between the four corners where a feature of the
// board lay when it was taught and where it lies now. Only move points (and the marker records
// that follow them) change; frames inside the camera pictures stay.
#pragma once

#include "platform/geometry/geometry_types.h"

namespace q7n::boardview {

// Corners in grid order: top left, top right, bottom left, bottom right.
enum : int { kMorphTL = 0, kMorphTR = 1, kMorphBL = 2, kMorphBR = 3 };

// Remaps the move point of every object of the current side from before to after. Both
// quadrilaterals are grown by 10 stage units first, so that objects on their edges count as
// inside; an object outside keeps its move point, and one without a move point (-1, -1) stays
// without. Every marker object's record follows its
// object, remapped or not. Answers the number of objects moved; with any, the program counts as
// changed.
long morphMovePoints(const LongPoint before[4], const LongPoint after[4]);

} // namespace q7n::boardview
