// The system's own geometry records beside the toolbox's 16-bit Rect and Point.
//
// Three coordinate worlds meet here: window and image pixels (Rect, Point: 16-bit), board and
// stage positions (LongRect, LongPoint: 32-bit counts of stage units of 10 µm) and sub-pixel
// results (DoublePoint, FloatRect). In every rectangle the right and bottom edges are exclusive:
// a point lies inside when left <= x < right and top <= y < bottom, and a rectangle is empty
// when left >= right or top >= bottom. Mind the field orders: LongRect and FloatRect put x before
// y (left, top, right, bottom), while Rect and DoublePoint put y first like the toolbox.
#pragma once

#include "platform/base/mac_types.h"

// A board or stage point in stage units; h (x) before v (y).
struct LongPoint {
    SInt32 h;
    SInt32 v;
};

// A board or stage rectangle in stage units; left, top, right, bottom.
struct LongRect {
    SInt32 left;
    SInt32 top;
    SInt32 right;
    SInt32 bottom;
};

// A sub-pixel point; v (y) before h (x), like Point.
struct DoublePoint {
    double v;
    double h;
};

// A sub-pixel rectangle; left, top, right, bottom.
struct FloatRect {
    float left;
    float top;
    float right;
    float bottom;
};

static_assert(sizeof(LongPoint) == 8 && sizeof(LongRect) == 16);
static_assert(sizeof(DoublePoint) == 16 && sizeof(FloatRect) == 16);
