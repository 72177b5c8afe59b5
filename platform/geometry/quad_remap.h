// Piecewise remapping of stage points between two quadrilaterals: each quadrilateral is cut into
// four triangles at the crossing of its diagonals, and a point moves by the affine map of the
// triangle that holds it. The board view's morphing, the stage distortion tables and the
// standard-plate map of move points all use it; it sits here, below all of them, because it is
// plain geometry.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

// Maps p by the affine map that takes triangle (x1,y1) (x2,y2) (x3,y3) onto (X1,Y1) (X2,Y2)
// (X3,Y3), truncating the result. With test, a p outside the first triangle (edges count as
// inside) gives false and stays as it is. A triangle without area, or a result beyond 32 bits,
// gives false too.
Boolean calcTriangle(double x1, double y1, double x2, double y2, double x3, double y3, double X1, double Y1,
                     double X2, double Y2, double X3, double Y3, LongPoint* p, Boolean test);

// Remaps p from the quadrilateral before (corners in cyclic order P0..P3) to after. The triangles
// (P0, P1, C), (P1, P2, C), (P2, P3, C), (P3, P0, C), C the crossing of the diagonals P0-P2 and
// P1-P3, are tried in that order; the first that holds p moves it. false, p unchanged, when none
// does or the diagonals do not cross.
Boolean LongPointReMapping4(LongPoint* p, const LongPoint before[4], const LongPoint after[4]);
