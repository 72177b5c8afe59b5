// The DDA line walker: steps from one pixel toward another along the major axis, moving the
// minor axis by Bresenham's error term, optionally slowed to a fraction of a step per call.
//
// When the line is steeper than flat, the two coordinates of the current and end points are
// stored exchanged (the major axis in the h place), and GetDDAPoint exchanges them back.
#pragma once

#include "platform/base/mac_types.h"

// 28 bytes, held in a handle.
struct DDALine {
    Point current;
    Point end;
    SInt16 stepMajor; // direction of the major axis times the step size
    SInt16 stepMinor; // direction of the minor axis times the step size
    SInt16 deltaMajor;
    SInt16 deltaMinor;
    SInt16 exchanged; // 1 when the axes were exchanged
    SInt16 error;
    SInt32 speed; // 0: a step on every call; else a 16.16 fraction of a step per call
    SInt32 speedSum;
};
static_assert(sizeof(DDALine) == 28);

using DDALinePtr = DDALine*;
using DDALineHandle = DDALine**;

// A new walker from start to end; a step of 0 means a fifth of the major length (at least 1).
// Null when memory is short.
DDALineHandle NewDDALine(Point start, Point end, short step);
// Writes the current point to out and advances; false (with the point that reached or passed
// the end written) once the line is done. A start equal to the end is done at once.
Boolean GetDDAPoint(DDALineHandle line, Point* out);
// Frees the walker; null is ignored.
void DisposeDDALine(DDALineHandle line);

// Exchanges two 16-bit values.
void swapShort(short* a, short* b);

// The same walker as an object, with the record's fields in the same order.
class CDDALine : public DDALine {
public:
    CDDALine() : DDALine{} {}
    void NewDDALine(Point start, Point end, short step);
    Boolean GetDDAPoint(Point* out);
};
