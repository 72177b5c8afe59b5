// Paths of the newer views: moves, lines, cubic curves and closes, with the rounded-rectangle and
// tangent-arc builders the drawing routines use, and the path transforms of the editors (offset,
// scale, rotation, mapping between frames). A painter (painter.h) draws them.
#pragma once

#include <vector>

#include "platform/cocoa/cocoa_types.h"

// x' = a x + c y + tx, y' = b x + d y + ty.
struct NSAffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static NSAffineTransform translation(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
    static NSAffineTransform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise with y upward, as NSRollPoint turns.
    static NSAffineTransform rotation(float degrees);
    NSPoint apply(NSPoint p) const { return NSPoint{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

class NSBezierPath {
public:
    enum class Element { MoveTo, LineTo, CurveTo, Close };
    struct Segment {
        Element kind;
        NSPoint points[3]; // MoveTo/LineTo: points[0]; CurveTo: control 1, control 2, end
    };

    static NSBezierPath bezierPathWithRect(NSRect r);
    // A new path holding the rounded rectangle (appendBezierPathWithRoundedRect).
    static NSBezierPath bezierPathWithRoundedRect(NSRect r, float radius);
    // A circle or ellipse inscribed in r, as four cubic arcs.
    static NSBezierPath bezierPathWithOvalInRect(NSRect r);

    void moveToPoint(NSPoint p);
    void lineToPoint(NSPoint p);
    void curveToPoint(NSPoint end, NSPoint control1, NSPoint control2);
    void closePath();
    void appendBezierPathWithRect(NSRect r);
    // Nothing for an empty rect; a plain rectangle for a radius of 0 or less; otherwise four
    // arcs of the radius (at most half the smaller side), starting at the middle of the side at
    // maximum y.
    void appendBezierPathWithRoundedRect(NSRect r, float radius);
    // From the current point along the line toward p1, an arc of the radius tangent to both
    // p1's lines, ending on the line from p1 toward p2.
    void appendBezierPathWithArcFromPoint(NSPoint p1, NSPoint p2, float radius);
    void appendBezierPath(const NSBezierPath& other);

    bool isEmpty() const { return segments_.empty(); }
    const std::vector<Segment>& segments() const { return segments_; }
    // The tight bounds of the drawn path (curve extremes included, control points not); a zero
    // rectangle for an empty path.
    NSRect bounds() const;
    void transformUsingAffineTransform(const NSAffineTransform& t);

private:
    std::vector<Segment> segments_;
    NSPoint current_{};
    NSPoint subpathStart_{};
};

// The path transforms change the path in place and return it; an empty path comes back unchanged.
NSBezierPath* NSOffsetPath(NSBezierPath* path, float dx, float dy);
// Scales about the centre of the path's own bounds (the rect is not used).
NSBezierPath* NSScalePath(NSBezierPath* path, NSRect rect, float factor);
NSBezierPath* NSScalePathXY(NSBezierPath* path, NSRect rect, float xFactor, float yFactor);
// Turns the path by the angle about the centre of rect: its bounds' centre goes where
// NSRollPoint takes it.
NSBezierPath* NSRollPath(NSBezierPath* path, NSRect rect, float angle);
// Maps the path into the destination frame with one scale (the mean of the two ratios), centred
// where NSMapRect puts its bounds. Bounds without width or height count as 1 wide or high.
NSBezierPath* NSMapPath(NSBezierPath* path, NSRect source, NSRect destination);
