// Piecewise remapping of stage points between two quadrilaterals: each quadrilateral is cut into
// four triangles at the crossing of its diagonals, and a point moves by the affine map of the
// triangle that holds it. The board view's morphing, the stage distortion tables and the
// standard-plate map of move points all use it; it sits here, below all of them, because it is
// plain geometry.
#pragma once

#include <array>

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

// The crossing of the line through (a, b) and (e, f) with the line through (c, d) and (g, h),
// written to x and y. Parallel lines have none: false, x and y untouched.
Boolean calcVertex(double a, double b, double c, double d, double e, double f, double g, double h, double* x,
                   double* y);

// Remaps p through a grid of a points per row and n rows, stored row by row (each cell's corners
// TL, TR, BL, BR as two rows of two), from before to after. The first cell that holds p (cells
// compared in 0.1 mm, every edge of a cell inside) moves it by the triangle about the crossing of
// the cell's diagonals that holds it; true then, even when no triangle took it. false, p
// unchanged, when no cell holds p, the grid has fewer than two rows or columns, or the cell
// holding p has no crossing of its diagonals before or after, or its holding triangle is flat.
Boolean LongPointReMapping(LongPoint* p, const LongPoint* before, const LongPoint* after, SInt32 a, SInt32 n);

// q in grid order (TL, TR, BL, BR) with each corner moved by dx and dy towards the crossing of
// the diagonals TL-BR and TR-BL (away from it for negative values). A quadrilateral whose
// diagonals do not cross is given back as it is.
std::array<LongPoint, 4> InsetLongPoly(const LongPoint q[4], SInt32 dx, SInt32 dy);
