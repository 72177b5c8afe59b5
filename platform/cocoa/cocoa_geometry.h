// The shared vocabulary between the QuickDraw rectangles of the older code (16-bit, y downward)
// and the floating rectangles of the newer views (y upward): conversions, fitting, mapping,
// handle hit-testing for interactive resizing, and rotation of points and rectangles.
// Plain functions without state.
#pragma once

#include <variant>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"

// Handle numbers of a rectangle's border (NSGetRectPart, NSStretchRect).
enum : int {
    kRectPartNone = 0,     // outside the border band, or inside the inner area
    kRectPartMove = 1,     // the border away from any handle: move the whole rectangle
    kRectPartMinXMaxY = 2, // corner at minimum x, maximum y
    kRectPartMidMaxY = 3,  // middle of the side at maximum y
    kRectPartMaxXMaxY = 4, // corner at maximum x, maximum y
    kRectPartMaxXMid = 5,  // middle of the side at maximum x
    kRectPartMaxXMinY = 6, // corner at maximum x, minimum y
    kRectPartMidMinY = 7,  // middle of the side at minimum y
    kRectPartMinXMinY = 8, // corner at minimum x, minimum y
    kRectPartMinXMid = 9,  // middle of the side at minimum x
};

NSPoint NSRectCenter(NSRect r);
// r moved so that its centre is p (size unchanged).
NSRect NSMoveRect(NSRect r, NSPoint p);
// b moved so that its centre is a's centre.
NSRect NSCenterRectRect(NSRect a, NSRect b);
// r scaled to fit the frame with its proportions kept, centred on the frame; with noEnlarge a
// rectangle that already fits keeps its size.
NSRect NSProportionalRect(NSRect frame, NSRect r, Boolean noEnlarge);
// A negative width or height made positive, the origin moved by it.
NSRect NSFitRect(NSRect r);
// r after dragging the part (a kRectPart number) by size; the part number is only read.
NSRect NSStretchRect(NSRect r, NSSize size, const int* part);
// The part number under p.
int NSGetRectPart(NSRect r, NSPoint p);

// QuickDraw Rect of a floating rectangle, unflipped and flipped in a view of the given height;
// coordinates rounded to nearest (ties to even), reversed edges put in order.
Rect NSRect2Rect(NSRect r);
Rect NSRect2Rect(NSRect r, float viewHeight);
// Floating rectangle of a Rect: unflipped (x = left, y = top) and flipped (y = height - bottom).
NSRect NSRectFromRect(Rect r);
NSRect Rect2NSRect(Rect r, float viewHeight);
// Equal after each origin and size value is rounded to the nearest integer.
Boolean NSEqualRectsInt(NSRect a, NSRect b);

// p mapped from the source frame into the destination frame.
NSPoint NSMapPt(NSPoint p, NSRect source, NSRect destination);
CGPoint CGMapPt(CGPoint p, CGRect source, CGRect destination);
// Width and height multiplied by factor about the same centre.
CGRect CGRectScale(CGRect r, float factor);
// The origin mapped like NSMapPt, the size scaled by the two ratios; r unchanged when it or
// either frame is empty.
NSRect NSMapRect(NSRect r, NSRect source, NSRect destination);
// r moved (never resized) to lie in the bounds.
NSRect NSPutInRectInRect(NSRect bounds, NSRect r);

NSPoint NSTopLeft(NSRect r);     // (x, y + height)
NSPoint NSTopRight(NSRect r);    // (x + width, y + height)
NSPoint NSBottomRight(NSRect r); // (x + width, y)
NSPoint NSBottomLeft(NSRect r);  // (x, y)

// p turned counter-clockwise (y upward) about (cx, cy), in single precision.
NSPoint NSRollPoint(NSPoint p, float cx, float cy, float angle);
// The bounding rectangle of r's corners turned about the centre of centre.
NSRect NSRollRect(NSRect r, NSRect centre, float angle);

// The numbers of a mutable array: plain numbers, or arrays of numbers (points x, y).
using NSNumberList = std::vector<double>;
using NSArrayItem = std::variant<double, NSNumberList>;
// Turns the coordinates held in the array in place. Kinds 1 and 2: the array is x, y, width,
// height of a rectangle, replaced by its NSRollRect; kinds 3 and 4: each element is a point
// (x, y), turned about the centre of centre; other kinds, or arrays of another shape, change
// nothing. New numbers are stored as single-precision values.
void NSRollArray(std::vector<NSArrayItem>& array, NSRect centre, float angle, int kind);

// The eight 4 x 4 handle squares about r grown by 1: corners (min x, max y), (max x, max y),
// (max x, min y), (min x, min y), then the middles of the sides at max y, max x, min y, min x.
void GetCornerHandleNSRect(NSRect r, NSRect handles[8]);
