// The algebra of 32-bit board and stage rectangles (LongRect) and points (LongPoint), and their
// conversions to and from the toolbox's 16-bit Rect.
#pragma once

#include "platform/geometry/geometry_types.h"

void SetLongRect(LongRect* r, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom);
void SetLongPt(LongPoint* p, SInt32 h, SInt32 v);
LongPoint LongRect2Center(LongRect r);

// Half-open containment: left <= h < right and top <= v < bottom.
Boolean LongPtInRect(LongPoint p, const LongRect* r);
Boolean LongPtInRect(Point p, const LongRect* r);

// Intersection of a and b into out; true when it is not empty. All four fields of out are
// written even when it is empty.
Boolean SectLongRect(const LongRect* a, const LongRect* b, LongRect* out);
// Intersection of a LongRect and a Rect as a 16-bit Rect; true when not empty.
Boolean LongSectRect(const LongRect* a, const Rect* b, Rect* out);

// True when all four fields are 0, or left >= right, or top >= bottom. Never changes r.
Boolean EmptyLongRect(const LongRect* r);
// Moves the edges inward by dh and dv (outward for negative values); reports whether the result
// is empty but never clears it.
Boolean InsetLongRect(LongRect* r, SInt32 dh, SInt32 dv);
LongRect* OffsetLongRect(LongRect* r, SInt32 dh, SInt32 dv);
Boolean EqualLongRect(const LongRect* a, const LongRect* b);
// Exchanges left/right and top/bottom where they are reversed; true when it exchanged a pair.
Boolean FitLongRect(LongRect* r);

// Rect with each field cut to its low 16 bits.
Rect LongRectToRect(const LongRect* r);
Rect LongRect2Rect(LongRect r);
// LongRect with each field sign-extended.
LongRect RectToLongRect(const Rect* r);
LongRect Rect2LongRect(Rect r);

// a lies inside b (edges may touch).
Boolean LongRectInRect(const LongRect* a, const Rect* b);
Boolean LongRectInLongRect(const LongRect* a, const LongRect* b);
// Smallest left and top, largest right and bottom; empty inputs count like any other.
void UnionLongRect(const LongRect* a, const LongRect* b, LongRect* out);
// Maps r from the frame `from` into the frame `to`, in single precision, rounding to nearest.
// A source frame of zero width or height leaves r unchanged.
void MapLongRect(LongRect* r, const LongRect* from, const LongRect* to);
