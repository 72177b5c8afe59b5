// The Quartz drawing layer. Every port function makes its context, draws and releases it within
// the call; the port's height is read anew at each call, so a port resized between calls maps
// correctly.
#include "imaging/quartz/quartz_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/qd/gport.h"
#include "platform/toolbox/qd_wrappers.h"

// A one-shot clip in QuickDraw port coordinates, shared by the whole layer. CGSetClipRect stores
// it, and the next drawing function that calls CGClipRect applies it and sets it back to an empty
// Rect, which stands for no clip. Functions that don't call CGClipRect leave it waiting for a
// later one.
Rect gCGClipRect{0, 0, 0, 0};
// Dash length for rounded outlines drawn with their own dash argument at 0; 0 means a solid line.
// Unlike the clip it isn't used up, so it holds until SetCGRoundDash is called again.
// finishRoundRect is its reader.
SInt32 gDash = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Takes degrees and returns radians, so 90 becomes about 1.5708. Some functions here take degrees
// and convert them through this, while CGFrameOval, CGFramePoly and CGDrawPath expect radians
// already; check which one a caller passes.
float degrees(float angle) {
    return float(double(angle) * kPi / 180.0);
}

// H: the port's height, read at every call.
float portHeight(CGrafPtr port) {
    // A null port yields height 0, because the Rect stays zero.
    Rect r{0, 0, 0, 0};
    if (port) GetPortBounds(port, &r);
    return float(r.bottom - r.top);
}

// Turns a top-down QuickDraw Rect into the context's bottom-up space. The CGRect's origin is its
// lower edge, so bottom is what gets subtracted: with h = 100, a Rect of top 10, left 20, bottom
// 30, right 60 becomes origin (20, 70), size 40 × 20.
CGRect flip(const Rect& r, float h) {
    return CGRectMake(r.left, h - float(r.bottom), float(r.right - r.left), float(r.bottom - r.top));
}

// Inverted Rects count as empty too, as do those with zero width or height.
bool emptyRect(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// A context made for the port and released at the end of the scope; empty when none can be had.
class PortContext {
public:
    explicit PortContext(CGrafPtr port) {
        // On an error whatever the call left in c_ is dropped, so the destructor releases a
        // context only when one was really obtained.
        if (QDCreateCGContextForPort(port, &c_) != noErr) c_ = nullptr;
    }
    ~PortContext() {
        if (c_) CGContextRelease(c_);
    }
    // Not copyable: two owners of the one reference would release it twice.
    PortContext(const PortContext&) = delete;
    PortContext& operator=(const PortContext&) = delete;
    CGContextRef get() const { return c_; }
    explicit operator bool() const { return c_ != nullptr; }
    // Hands the context to the caller.
    CGContextRef release() { return std::exchange(c_, nullptr); }

private:
    CGContextRef c_ = nullptr;
};

// One unit on, one unit off, starting with a drawn unit. The units are those of the context's
// space, so one pixel while nothing scales it.
void setDashOneOne(CGContextRef c) {
    const CGFloat lengths[2] = {1, 1};
    CGContextSetLineDash(c, 0, lengths, 2);
}

// The rotation centre of a Rect: its centre (half sizes by integer division) plus the offset, in
// QuickDraw orientation.
void centreOf(const Rect& r, Point offset, float& h, float& v) {
    // Integer halves keep the centre on whole pixels: left 10, right 15 and offset.h 3 give 10 + 2
    // + 3 = 15. The offset moves only the pivot, and a positive offset.v moves it down the port.
    h = float(r.left + (r.right - r.left) / 2 + offset.h);
    v = float(r.top + (r.bottom - r.top) / 2 + offset.v);
}

// Thick dashed frames: further 1-pixel outlines, alternately inside and outside the Rect, until
// there are width of them. stroke draws one Rect.
template <class Stroke> void strokeDashedOutlines(const Rect& rect, float width, Stroke stroke) {
    // The caller has already stroked the Rect itself, so the loop adds the outlines from the
    // second one on. For width 4 the insets are 1, -1 and 2, which with the first outline makes
    // four adjacent lines.
    short k = 1;
    for (int i = 1; float(i) < width; ++i) {
        Rect q = rect;
        // Odd steps shrink the Rect by k, even steps grow it by the same k.
        const short d = (i % 2 == 1) ? k : short(-k);
        q.left = short(q.left + d), q.top = short(q.top + d), q.right = short(q.right - d),
        q.bottom = short(q.bottom - d);
        stroke(q);
        // The distance grows after an inside and outside pair is complete.
        if (i % 2 == 0) ++k;
    }
}

CGrafPtr currentPort() {
    GrafPtr port = nullptr;
    GetPort(&port);
    return port;
}

} // namespace

QuartzColor QD2QuartzColor(const QD2QuartzParam& p) {
    // The opacity comes from the red part of the blend colour, and only in blend mode: red 32768
    // gives about 0.5. In other pen modes the colour is opaque whatever the blend colour holds.
    const float alpha = p.penMode == kQD2QuartzBlendMode ? float(p.blendColor.red) / 65535.0f : 1.0f;
    return QuartzColor{float(p.foreColor.red) / 65535.0f, float(p.foreColor.green) / 65535.0f,
                       float(p.foreColor.blue) / 65535.0f, alpha};
}

// Clip and settings.

void CGSetClipRect(const Rect* rect) {
    // Null cancels a clip that is still waiting.
    gCGClipRect = rect ? *rect : Rect{0, 0, 0, 0};
}

// Applies the pending clip and uses it up; returns 1 if there was one, else 0. The Rect is mapped
// with the port's height into the untransformed space, so call this before any translation or
// rotation of the context. The clip is used up even when c is null.
int CGClipRect(CGContextRef c, CGrafPtr port) {
    if (emptyRect(gCGClipRect)) return 0;
    if (c) CGContextClipToRect(c, flip(gCGClipRect, portHeight(port)));
    gCGClipRect = Rect{0, 0, 0, 0};
    return 1;
}

void SetCGRoundDash(SInt32 dash) {
    gDash = dash;
}

// Rectangles.

CGContextRef CGFrameRect(CGrafPtr port, const Rect* rect, CGContextRef c) {
    // Strokes with the colour, width and dash the context already has, and hands the same context
    // back. The caller keeps its ownership.
    if (!c || !rect) return c;
    CGContextSaveGState(c);
    CGContextStrokeRect(c, flip(*rect, portHeight(port)));
    CGContextRestoreGState(c);
    return c;
}

void CGFrameRect(CGrafPtr port, const Rect* rect, float r, float g, float b, float a, float width,
                 short dash) {
    if (!rect) return;
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    const float h = portHeight(port);
    // Smoothing off keeps the edges on whole pixels. This setting and the ones below need no save
    // and restore, since the context is released when the function ends.
    CGContextSetShouldAntialias(c, false);
    // A dashed frame is built from 1-pixel outlines side by side, so its line width stays 1 and
    // the requested width becomes the number of outlines.
    if (dash) {
        setDashOneOne(c);
        CGContextSetLineWidth(c, 1);
    } else {
        CGContextSetLineWidth(c, width);
    }
    CGContextSetRGBStrokeColor(c, r, g, b, a);
    CGContextStrokeRect(c, flip(*rect, h));
    if (dash && width >= 2)
        strokeDashedOutlines(*rect, width, [&](const Rect& q) { CGContextStrokeRect(c, flip(q, h)); });
}

void CGFrameRect_Angle(CGrafPtr port, const Rect* rect, float r, float g, float b, float a, float width,
                       short dash, float angle, Point offset) {
    if (!rect) return;
    // Without rotation the offset has no effect, since it only moves the pivot.
    if (angle == 0) return CGFrameRect(port, rect, r, g, b, a, width, dash);
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    const float h = portHeight(port);
    // Right angles keep whole pixels; any other angle is smoothed.
    const bool rightAngle = long(std::trunc(double(angle) * 10.0)) % 900 == 0;
    CGContextSetShouldAntialias(c, !rightAngle);
    CGContextSaveGState(c);
    if (dash) {
        setDashOneOne(c);
        CGContextSetLineWidth(c, 1);
    } else {
        CGContextSetLineWidth(c, width);
    }
    CGContextSetRGBStrokeColor(c, r, g, b, a);
    float ch, cv;
    centreOf(*rect, offset, ch, cv);
    // The origin goes to the pivot before the rotation; in the opposite order the pivot itself
    // would swing around the port's corner. A positive angle turns the shape counter-clockwise on
    // the port.
    CGContextTranslateCTM(c, ch, h - cv);
    CGContextRotateCTM(c, degrees(angle));
    // Gives a Rect relative to the pivot with y pointing up. With cv = 20, a Rect from top 10 to
    // bottom 30 starts at y = -10 and is 20 high.
    auto relative = [&](const Rect& q) {
        return CGRectMake(float(q.left) - ch, cv - float(q.bottom), float(q.right - q.left),
                          float(q.bottom - q.top));
    };
    CGContextStrokeRect(c, relative(*rect));
    if (dash && width > 1)
        strokeDashedOutlines(*rect, width, [&](const Rect& q) { CGContextStrokeRect(c, relative(q)); });
    CGContextRestoreGState(c);
}

void CGPaintRect(CGrafPtr port, const Rect* rect, float r, float g, float b, float a) {
    if (!rect) return;
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    CGContextSaveGState(c);
    // Inside the saved state and before the fill, so the pending clip bounds this rectangle and
    // goes away with the restore.
    CGClipRect(c, port);
    CGContextSetRGBFillColor(c, r, g, b, a);
    CGContextFillRect(c, flip(*rect, portHeight(port)));
    CGContextRestoreGState(c);
}

void CGPaintRect_Angle(CGrafPtr port, const Rect* rect, float r, float g, float b, float a, float angle,
                       Point offset) {
    if (!rect) return;
    if (angle == 0) return CGPaintRect(port, rect, r, g, b, a);
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    const float h = portHeight(port);
    // About the top-left corner minus the offset.
    const float ph = float(rect->left - offset.h), pv = float(rect->top - offset.v);
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, r, g, b, a);
    CGContextTranslateCTM(c, ph, h - pv);
    CGContextRotateCTM(c, degrees(angle));
    CGContextFillRect(c, CGRectMake(float(rect->left) - ph, pv - float(rect->bottom),
                                    float(rect->right - rect->left), float(rect->bottom - rect->top)));
    CGContextRestoreGState(c);
}

// Differs from CGPaintRect_Angle in its pivot: the Rect's centre plus the offset instead of the
// corner minus the offset. The two give different positions for the same arguments unless the
// angle is 0.
void CGPaintRect_Angle2(CGrafPtr port, const Rect* rect, float r, float g, float b, float a, float angle,
                        Point offset) {
    if (!rect) return;
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    const float h = portHeight(port);
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, r, g, b, a);
    if (angle == 0) {
        CGContextFillRect(c, flip(*rect, h));
    } else {
        float ch, cv;
        centreOf(*rect, offset, ch, cv);
        CGContextTranslateCTM(c, ch, h - cv);
        CGContextRotateCTM(c, degrees(angle));
        CGContextFillRect(c, CGRectMake(float(rect->left) - ch, cv - float(rect->bottom),
                                        float(rect->right - rect->left), float(rect->bottom - rect->top)));
    }
    CGContextRestoreGState(c);
}

// Rounded rectangles.

void addRoundedRectToPath(CGContextRef c, CGRect rect, float ovalWidth, float ovalHeight) {
    if (!c) return;
    // The oval sizes are diameters, as in QuickDraw, so the corner radii are their halves.
    const float rw = ovalWidth / 2, rh = ovalHeight / 2;
    // A zero radius means square corners, and it would also be a division by zero in the scaling
    // below.
    if (rw == 0 || rh == 0) {
        CGContextAddRect(c, rect);
        return;
    }
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, NSMinX(rect), NSMinY(rect));
    // Scaling by the radii turns the elliptical corner into a circle of radius 1, which is what
    // the arc calls can draw. For a 40 × 20 rectangle with ovals of 10 × 20 the radii are 5 and
    // 10, so the rectangle measures fw = 8 by fh = 2 in this space.
    CGContextScaleCTM(c, rw, rh);
    const float fw = std::fabs(rect.size.width) / rw, fh = std::fabs(rect.size.height) / rh;
    // Starts halfway up the right side and runs counter-clockwise through the four corners. The
    // arc calls add the straight sides between the corners themselves.
    CGContextMoveToPoint(c, fw, fh / 2);
    CGContextAddArcToPoint(c, fw, fh, fw / 2, fh, 1);
    CGContextAddArcToPoint(c, 0, fh, 0, fh / 2, 1);
    CGContextAddArcToPoint(c, 0, 0, fw / 2, 0, 1);
    CGContextAddArcToPoint(c, fw, 0, fw, fh / 2, 1);
    CGContextClosePath(c);
    // Points are transformed as they are added, so the path survives this restore, which drops the
    // scale again. A later stroke therefore has an even width instead of one stretched by the
    // radii.
    CGContextRestoreGState(c);
}

namespace {
// Caps the corner diameter at half of the shorter side, so opposite corners can't meet. A 40 × 20
// Rect with an oval of 30 goes to 20 and then to 10, a radius of 5.
short limitOval(short oval, const Rect& r) {
    oval = std::min<short>(oval, short((r.right - r.left) / 2));
    return std::min<short>(oval, short((r.bottom - r.top) / 2));
}
} // namespace

// Draws nothing: it returns a context whose current path is the rounded rectangle, or null for an
// empty Rect or when no context can be had. The caller owns the context and must release it, as
// finishRoundRect does. The overload without a return value is the one that draws.
CGContextRef CGFrameRoundRect(CGrafPtr port, const Rect* rect, short ovalSize) {
    if (!rect || emptyRect(*rect)) return nullptr;
    ovalSize = limitOval(ovalSize, *rect);
    PortContext pc(port);
    if (!pc) return nullptr;
    CGContextRef c = pc.get();
    CGClipRect(c, port);
    CGContextBeginPath(c);
    addRoundedRectToPath(c, flip(*rect, portHeight(port)), ovalSize, ovalSize);
    return pc.release();
}

CGContextRef CGFrameRoundRect_Angle(CGrafPtr port, const Rect* rect, short ovalSize, float angle,
                                    Point offset) {
    if (!rect || emptyRect(*rect)) return nullptr;
    PortContext pc(port);
    if (!pc) return nullptr;
    CGContextRef c = pc.get();
    const float h = portHeight(port);
    // Must come before the translation and rotation, because the clip Rect is mapped in the port's
    // own space.
    CGClipRect(c, port);
    float ch, cv;
    centreOf(*rect, offset, ch, cv);
    CGContextTranslateCTM(c, ch, h - cv);
    CGContextRotateCTM(c, degrees(angle));
    // The Rect relative to the centre, in whole pixels.
    const Rect q{short(std::lround(cv - float(rect->bottom))), short(std::lround(float(rect->left) - ch)),
                 short(std::lround(cv - float(rect->top))), short(std::lround(float(rect->right) - ch))};
    ovalSize = limitOval(ovalSize, q);
    CGContextBeginPath(c);
    addRoundedRectToPath(c, CGRectMake(q.left, q.top, float(q.right - q.left), float(q.bottom - q.top)),
                         ovalSize, ovalSize);
    // The rotation is left in place on purpose of the stroke or fill to come; the path itself is
    // already in its final position.
    return pc.release();
}

namespace {
// Fills or strokes the rounded path the context holds, then releases the context.
void finishRoundRect(CGContextRef c, float r, float g, float b, float a, float width, short dash, short fill,
                     float shadowBlur) {
    // Saving the state leaves the current path alone, since the path isn't part of the graphics
    // state. That is why the path made by the caller can still be filled or stroked below.
    CGContextSaveGState(c);
    // A shadow without displacement spreads evenly around the shape. It has to be set before the
    // fill or stroke that casts it.
    if (shadowBlur != 0) CGContextSetShadow(c, CGSizeMake(0, 0), shadowBlur);
    if (fill) {
        CGContextSetRGBFillColor(c, r, g, b, a);
        CGContextFillPath(c);
    } else {
        // The call's own dash wins over the shared one. With gDash at 4 and dash at 0 the outline
        // is 4 units on and 4 off.
        if (dash) {
            setDashOneOne(c);
        } else if (gDash != 0) {
            const CGFloat lengths[2] = {CGFloat(gDash), CGFloat(gDash)};
            CGContextSetLineDash(c, 0, lengths, 2);
        }
        CGContextSetRGBStrokeColor(c, r, g, b, a);
        CGContextSetLineWidth(c, width);
        CGContextStrokePath(c);
    }
    CGContextRestoreGState(c);
    // Takes over the reference that CGFrameRoundRect or CGFrameRoundRect_Angle handed out; c is
    // not usable by the caller after this.
    CGContextRelease(c);
}
} // namespace

void CGRoundRect(CGrafPtr port, short ovalSize, const Rect* rect, float r, float g, float b, float a,
                 float width, short dash, short fill, float shadowBlur) {
    CGContextRef c = CGFrameRoundRect(port, rect, ovalSize);
    if (!c) return;
    finishRoundRect(c, r, g, b, a, width, dash, fill, shadowBlur);
}

void CGRoundRect_Angle(CGrafPtr port, short ovalSize, const Rect* rect, float r, float g, float b, float a,
                       float width, short dash, float angle, Point offset, short fill) {
    // The offset is dropped at angle 0, where the pivot has no effect.
    if (angle == 0) return CGRoundRect(port, ovalSize, rect, r, g, b, a, width, dash, fill, 0);
    CGContextRef c = CGFrameRoundRect_Angle(port, rect, ovalSize, angle, offset);
    if (!c) return;
    finishRoundRect(c, r, g, b, a, width, dash, fill, 0);
}

void CGFrameRoundRect(CGrafPtr port, short ovalSize, const Rect* rect, float r, float g, float b, float a,
                      float width, short dash) {
    CGRoundRect(port, ovalSize, rect, r, g, b, a, width, dash, 0, 0);
}

void CGFrameRoundRect_Angle(CGrafPtr port, short ovalSize, const Rect* rect, float r, float g, float b,
                            float a, float width, short dash, float angle, Point offset) {
    CGRoundRect_Angle(port, ovalSize, rect, r, g, b, a, width, dash, angle, offset, 0);
}

// Half arcs, ovals, polygons and paths.

namespace {
// The start, in radians, of a half circle that then runs counter-clockwise. With y pointing up, 0
// is the upper half, 90 the right, 180 the lower and 270 the left, so a growing orientation turns
// clockwise. Other values are treated as 0.
float halfArcStart(short orientation) {
    switch (orientation) {
    case 90:
        return float(3 * kPi / 2);
    case 180:
        return float(kPi);
    case 270:
        return float(kPi / 2);
    default:
        return 0;
    }
}
} // namespace

// Adds the arc to the context's current path and leaves the drawing to the caller. If the path
// already has a current point, a straight line joins it to the arc's start.
void CGHalfArc(CGrafPtr port, const Rect* rect, short orientation, float radius, CGContextRef c) {
    if (!rect || !c) return;
    float ch, cv;
    centreOf(*rect, Point{0, 0}, ch, cv);
    const float start = halfArcStart(orientation);
    CGContextAddArc(c, ch, portHeight(port) - cv, radius, start, start + float(kPi), 0);
}

// Here the Rect's centre is used as it is, without the port's height, so the context's current
// transform has to accept QuickDraw coordinates.
void CGHalfArc_Angle(CGrafPtr, const Rect* rect, short orientation, float radius, CGContextRef c) {
    if (!rect || !c) return;
    float ch, cv;
    centreOf(*rect, Point{0, 0}, ch, cv);
    const float start = halfArcStart(orientation);
    CGContextAddArc(c, ch, cv, radius, start, start + float(kPi), 0);
}

void CGFrameOval(CGrafPtr port, QDFloatRect rect, float r, float g, float b, float a, float width,
                 float angle, short dash, Point offset) {
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    const float h = portHeight(port);
    // Float halves truncated to whole pixels.
    const float ch = rect.left + std::trunc((rect.right - rect.left) / 2) + float(offset.h);
    const float cv = rect.top + std::trunc((rect.bottom - rect.top) / 2) + float(offset.v);
    CGContextSaveGState(c);
    if (dash) setDashOneOne(c);
    CGContextSetLineWidth(c, width);
    CGContextSetRGBStrokeColor(c, r, g, b, a);
    CGContextTranslateCTM(c, ch, h - cv);
    // The angle is in radians here, unlike in the rectangle functions; frameOval converts before
    // calling.
    CGContextRotateCTM(c, angle);
    CGContextStrokeEllipseInRect(
        c, CGRectMake(rect.left - ch, cv - rect.bottom, rect.right - rect.left, rect.bottom - rect.top));
    CGContextRestoreGState(c);
}

namespace {
// A closed path through the points, rotated about the bounds' centre plus the offset.
void polyPath(CGContextRef c, float h, const Point* points, int count, const Rect& bounds, float angle,
              Point offset) {
    float ch, cv;
    centreOf(bounds, offset, ch, cv);
    // Changes the context's transform and doesn't undo it, so callers wrap this and their drawing
    // in a saved state. The bounds serve only to find the pivot and neither clip nor scale the
    // points.
    CGContextTranslateCTM(c, ch, h - cv);
    CGContextRotateCTM(c, angle);
    CGContextBeginPath(c);
    for (int i = 0; i < count; ++i) {
        const float x = float(points[i].h) - ch, y = cv - float(points[i].v);
        if (i == 0)
            CGContextMoveToPoint(c, x, y);
        else
            CGContextAddLineToPoint(c, x, y);
    }
    CGContextClosePath(c);
}
} // namespace

void CGFramePoly(CGrafPtr port, PolyHandle poly, const Rect* bounds, float r, float g, float b, float a,
                 float width, float angle, short dash, Point offset) {
    if (!poly || !*poly || !bounds) return;
    // polySize counts bytes: 2 for the size itself, 8 for the bounding box, then 4 for a point. A
    // size of 26 gives (26 - 10) / 4 = 4 points; sizes too small to hold a point give 0.
    const int count = std::max(0, ((**poly).polySize - 10) / 4);
    if (count == 0) return;
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    CGContextSaveGState(c);
    if (dash) setDashOneOne(c);
    CGContextSetLineWidth(c, width);
    CGContextSetRGBStrokeColor(c, r, g, b, a);
    polyPath(c, portHeight(port), (**poly).polyPoints, count, *bounds, angle, offset);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
}

void CGDrawPath(CGrafPtr port, const Point* points, int count, const Rect* bounds, float r, float g, float b,
                float a, float width, float angle, short dash, Point offset, short fill) {
    // The bounds are needed even for angle 0, because polyPath places the points relative to their
    // centre.
    if (!points || count <= 0 || !bounds) return;
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    CGContextSaveGState(c);
    // When filling, width and dash play no part. Both branches use a closed path, so a stroked one
    // also gets the line from the last point back to the first.
    if (fill) {
        CGContextSetRGBFillColor(c, r, g, b, a);
        polyPath(c, portHeight(port), points, count, *bounds, angle, offset);
        CGContextFillPath(c);
    } else {
        if (dash) setDashOneOne(c);
        CGContextSetLineWidth(c, width);
        CGContextSetRGBStrokeColor(c, r, g, b, a);
        polyPath(c, portHeight(port), points, count, *bounds, angle, offset);
        CGContextStrokePath(c);
    }
    CGContextRestoreGState(c);
}

// Lines.

void CGLine(CGrafPtr port, QDFloatPoint start, QDFloatPoint end, float r, float g, float b, float a,
            float width) {
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    const float h = portHeight(port);
    CGClipRect(c, port);
    CGContextSetRGBStrokeColor(c, r, g, b, a);
    CGContextSetLineWidth(c, width);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, start.h, h - start.v);
    CGContextAddLineToPoint(c, end.h, h - end.v);
    CGContextStrokePath(c);
}

void CGLineDash(CGrafPtr port, QDFloatPoint start, QDFloatPoint end, float r, float g, float b, float a,
                float width) {
    PortContext pc(port);
    if (!pc) return;
    const float h = portHeight(port);
    // The clip set for the next line applies to a dashed one as to a solid one, and is used up.
    CGClipRect(pc.get(), port);
    // The points are flipped here because the context overload takes them in the context's own
    // space.
    CGLineDash(pc.get(), CGPointMake(start.h, h - start.v), CGPointMake(end.h, h - end.v), r, g, b, a, width);
}

void CGLineDash(CGContextRef c, CGPoint start, CGPoint end, float r, float g, float b, float a, float width) {
    if (!c) return;
    CGContextSaveGState(c);
    // Dashes and gaps are as long as the line is thick. The phase of 1 starts one unit into the
    // first dash: at width 4 the line begins with 3 units drawn, then 4 off, 4 on.
    const CGFloat lengths[2] = {width, width};
    CGContextSetLineDash(c, 1, lengths, 2);
    CGContextSetRGBStrokeColor(c, r, g, b, a);
    CGContextSetLineWidth(c, width);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, start.x, start.y);
    CGContextAddLineToPoint(c, end.x, end.y);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
}

void CGLine_Angle(CGrafPtr port, QDFloatPoint start, QDFloatPoint end, float r, float g, float b, float a,
                  float width, int angle, float pivotX, float pivotY) {
    PortContext pc(port);
    if (!pc) return;
    CGContextRef c = pc.get();
    const float h = portHeight(port);
    CGClipRect(c, port);
    CGContextSaveGState(c);
    CGContextSetRGBStrokeColor(c, r, g, b, a);
    CGContextTranslateCTM(c, pivotX, h - pivotY);
    // From here y points down, as in QuickDraw. The mirrored axis also reverses the sense of a
    // rotation, so the angle, in whole degrees, is negated below and a positive one still turns
    // counter-clockwise on the port.
    CGContextScaleCTM(c, 1, -1);
    if (angle != 0) CGContextRotateCTM(c, float(-double(angle) * kPi / 180.0));
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, pivotX - start.h, pivotY - start.v);
    CGContextAddLineToPoint(c, pivotX - end.h, pivotY - end.v);
    CGContextClosePath(c);
    CGContextSetLineWidth(c, width);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
}

// QuickDraw-style front functions.

namespace {
// The pen's one-bit pattern: the pixel pattern's when one is set, else the pen pattern.
Pattern penPattern(CGrafPtr port) {
    // Only a pattern of type 0 supplies its pat1Data; with another type, or an empty handle, the
    // port's pnPat is used.
    if (port->pnPixPat && *port->pnPixPat && (**port->pnPixPat).patType == 0)
        return (**port->pnPixPat).pat1Data;
    return port->pnPat;
}

// The current port with its pen settings and colour, read once at the start of a front function so
// that the whole call draws with the same values.
struct FrontState {
    CGrafPtr port = nullptr;
    QD2QuartzParam param{};
    QuartzColor colour{};
};

// Returns false when there is no current port, and the front functions then draw nothing.
bool frontState(FrontState& s) {
    s.port = currentPort();
    if (!s.port) return false;
    GetQD2QuartzParam(s.port, &s.param);
    s.colour = QD2QuartzColor(s.param);
    return true;
}
} // namespace

// Gathers the port's pen, colours and text settings. They are collected in a local value and
// copied out at the end; with a null port or param nothing is written.
void GetQD2QuartzParam(CGrafPtr port, QD2QuartzParam* param) {
    if (!port || !param) return;
    QD2QuartzParam p{};
    p.foreColor = port->rgbFgColor;
    GetPortOpColor(port, &p.blendColor);
    GetPortPenSize(port, &p.penSize);
    p.penLoc = port->pnLoc;
    p.penMode = GetPortPenMode(port);
    p.penPat = penPattern(port);
    // The pattern's first row decides between solid and dashed: 0xFF gives 0 for solid, while 0xAA
    // gives 170. The drawing functions test only whether dash is nonzero, so its size doesn't
    // change the dash lengths.
    p.dash = p.penPat.pat[0] == 0xFF ? 0 : p.penPat.pat[0];
    p.textSize = GetPortTextSize(port);
    p.textFace = short(GetPortTextFace(port) & 0xFF);
    p.textMode = GetPortTextMode(port);
    p.textFont = GetPortTextFont(port);
    *param = p;
}

// Draws with the current port's pen. The horizontal pen size alone sets the line width, and the
// angle is passed on in degrees. A Point holds v before h, so the offsets are handed over in that
// order.
void frameRect(const Rect* rect, short angle, short offsetH, short offsetV) {
    FrontState s;
    if (!rect || !frontState(s)) return;
    const QuartzColor& k = s.colour;
    if (angle == 0)
        CGFrameRect(s.port, rect, k.r, k.g, k.b, k.a, s.param.penSize.h, s.param.dash);
    else
        CGFrameRect_Angle(s.port, rect, k.r, k.g, k.b, k.a, s.param.penSize.h, s.param.dash, angle,
                          Point{offsetV, offsetH});
}

void frameOval(QDFloatRect rect, short angle, short offsetH, short offsetV) {
    FrontState s;
    if (!frontState(s)) return;
    const QuartzColor& k = s.colour;
    // CGFrameOval wants radians, hence the conversion that frameRect doesn't make.
    CGFrameOval(s.port, rect, k.r, k.g, k.b, k.a, s.param.penSize.h, degrees(angle), s.param.dash,
                Point{offsetV, offsetH});
}

void frameOval(const Rect* rect, short angle, short offsetH, short offsetV) {
    if (!rect) return;
    frameOval(QDFloatRect{float(rect->left), float(rect->top), float(rect->right), float(rect->bottom)},
              angle, offsetH, offsetV);
}

void framePoly(PolyHandle poly, short angle, short offsetH, short offsetV) {
    FrontState s;
    if (!poly || !*poly || !frontState(s)) return;
    const QuartzColor& k = s.colour;
    const Rect bounds = (**poly).polyBBox;
    CGFramePoly(s.port, poly, &bounds, k.r, k.g, k.b, k.a, s.param.penSize.h, degrees(angle), s.param.dash,
                Point{offsetV, offsetH});
}

void frameRoundRect(const Rect* rect, short ovalWidth, short ovalHeight) {
    FrontState s;
    if (!rect || !frontState(s)) return;
    const QuartzColor& k = s.colour;
    // The layer has one corner size for both directions, so the two ovals are averaged: 16 and 8
    // give 12.
    CGRoundRect(s.port, short((ovalWidth + ovalHeight) / 2), rect, k.r, k.g, k.b, k.a, s.param.penSize.h,
                s.param.dash, 0, 0);
}

void frameRoundRect(const Rect* rect, short angle, short offsetH, short offsetV, short ovalWidth,
                    short ovalHeight) {
    if (angle == 0) return frameRoundRect(rect, ovalWidth, ovalHeight);
    FrontState s;
    if (!rect || !frontState(s)) return;
    const QuartzColor& k = s.colour;
    CGRoundRect_Angle(s.port, short((ovalWidth + ovalHeight) / 2), rect, k.r, k.g, k.b, k.a,
                      s.param.penSize.h, s.param.dash, angle, Point{offsetV, offsetH}, 0);
}

void frameRgn_Quartz2D(RgnHandle rgn, const Rect* rect, short angle, short offsetH, short offsetV) {
    DrawRgn_Quartz2D(rgn, rect, angle, offsetH, offsetV, 0);
}

void paintRgn_Quartz2D(RgnHandle rgn, const Rect* rect, short angle, short offsetH, short offsetV) {
    if (angle == 0) {
        // Unrotated regions go to QuickDraw itself, which needs neither the Rect nor the offsets.
        // Only a turned region takes the path through Quartz.
        if (rgn) PaintRgn(rgn);
        return;
    }
    DrawRgn_Quartz2D(rgn, rect, angle, offsetH, offsetV, 1);
}

namespace {

// Owns a scratch region for one scope, so the early returns in DrawRgn_Quartz2D can't lose it. rgn
// can be null if the allocation failed, so test it before use.
struct RegionCopy {
    RgnHandle rgn = NewRgn();
    ~RegionCopy() {
        if (rgn) DisposeRgn(rgn);
    }
    RegionCopy() = default;
    RegionCopy(const RegionCopy&) = delete;
    RegionCopy& operator=(const RegionCopy&) = delete;
};

struct PathOwner {
    CGMutablePathRef path = nullptr;
    // CGPathRelease accepts null, so a path that was never made needs no test.
    ~PathOwner() { CGPathRelease(path); }
    PathOwner() = default;
    PathOwner(const PathOwner&) = delete;
    PathOwner& operator=(const PathOwner&) = delete;
};

// The framed region's mask: the outer half of the region's outline at the pen width, in white on
// black, as a 32-bit image of size w × h whose path coordinates are the bitmap's own.
CGImageRef frameMask(CGPathRef path, long w, long h, float penWidth, bool dash) {
    CGImageRef image = createBitMapCGImage(w, h);
    // On success the image belongs to the caller. On a failure it is released here and null is
    // returned.
    if (!image) return nullptr;
    CGContextRef m = getCGImageContext(image);
    if (!m) {
        CGImageRelease(image);
        return nullptr;
    }
    CGContextClearRect(m, CGRectMake(0, 0, float(w), float(h)));
    CGContextSetLineWidth(m, penWidth);
    if (dash) setDashOneOne(m);
    CGContextSetRGBStrokeColor(m, 1, 1, 1, 1);
    CGContextSetRGBFillColor(m, 1, 1, 1, 1);
    CGContextBeginPath(m);
    CGContextAddPath(m, path);
    // The stroke is centred on the outline, so with a pen of 4 it covers 2 pixels on either side.
    // Filling in the same step leaves no gap inside.
    CGContextDrawPath(m, kCGPathFillStroke);
    // The inside goes black again: only the stroke's outer half stays white.
    CGContextSetRGBFillColor(m, 0, 0, 0, 1);
    // Drawing used up the context's current path, so it has to be added again for the second fill.
    CGContextBeginPath(m);
    CGContextAddPath(m, path);
    CGContextFillPath(m);
    CGContextRelease(m);
    return image;
}

} // namespace

// Draws a region turned about the Rect's centre plus the offset, filled with the pen pattern or
// framed through a mask. Both ways work on a moved copy converted to a path; QuickDraw regions
// can't be rotated, paths can. Any failure on the way returns without drawing.
void DrawRgn_Quartz2D(RgnHandle rgn, const Rect* rect, short angle, short offsetH, short offsetV,
                      short fill) {
    FrontState s;
    if (!rgn || !*rgn || !rect || !frontState(s)) return;
    float ch, cv;
    centreOf(*rect, Point{offsetV, offsetH}, ch, cv);
    const short dh = short(ch), dv = short(cv);

    // The copy around the rotation centre (filling) or with the Rect's top-left at (1, 1) (framing).
    RegionCopy copy;
    if (!copy.rgn) return;
    // The mapping below changes the region, so it works on a copy and the caller's region stays as
    // it was.
    CopyRgn(rgn, copy.rgn);
    Rect to = *rect;
    if (fill)
        to = Rect{short(rect->top - dv), short(rect->left - dh), short(rect->bottom - dv),
                  short(rect->right - dh)};
    else
        to = Rect{1, 1, short(rect->bottom - rect->top + 1), short(rect->right - rect->left + 1)};
    // Source and target have the same size, so the mapping only moves the region. Filling with
    // left 10, right 30 and dh 20 gives -10 to 10, around the turned origin. Framing leaves a
    // margin of one pixel for the mask instead.
    MapRgn(copy.rgn, rect, &to);

    PathOwner path;
    if (ConvertRegionToPath(copy.rgn, &path.path) != noErr || !path.path) return;

    PortContext pc(s.port);
    if (!pc) return;
    CGContextRef c = pc.get();
    const float h = portHeight(s.port);
    const RGBColor& fg = s.param.foreColor;
    const float fr = float(fg.red) / 65535.0f, fgr = float(fg.green) / 65535.0f,
                fb = float(fg.blue) / 65535.0f;
    const float rad = float(-double(angle) * kPi / 180.0);
    CGContextSaveGState(c);
    CGContextSetRGBStrokeColor(c, fr, fgr, fb, 1);
    CGContextSetLineWidth(c, s.param.penSize.h);
    // The order matters: origin to the pivot, then y turned downward to match the region's path,
    // then the rotation. The angle was negated because the mirrored axis reverses its sense.
    CGContextTranslateCTM(c, ch, h - cv);
    CGContextScaleCTM(c, 1, -1);
    CGContextRotateCTM(c, rad);

    if (fill) {
        CGColorSpaceRef space = CGColorSpaceCreatePattern(nullptr);
        CGContextSetFillColorSpace(c, space);
        // A pattern's matrix maps to the context's base space and doesn't follow the current
        // transform. The mirroring and the rotation are therefore repeated here, or the pattern
        // would stay upright while the region turns.
        CGPatternRef pattern =
            CGPatternFromQDCreate(nullptr, CGAffineTransformRotate(CGAffineTransformMakeScale(1, -1), rad));
        if (pattern) {
            const CGFloat colour[4] = {fr, fgr, fb, 1};
            CGContextSetFillPattern(c, pattern, colour);
            // The context keeps its own reference to the pattern, so this one can go at once.
            CGPatternRelease(pattern);
        }
        CGColorSpaceRelease(space);
        CGContextBeginPath(c);
        CGContextAddPath(c, path.path);
        CGContextFillPath(c);
    } else {
        // The mask rectangle: the Rect around the rotation centre, one pixel larger on every side.
        const long w = rect->right - rect->left + 2, hh = rect->bottom - rect->top + 2;
        const CGRect maskRect =
            CGRectMake(float(rect->left) - ch - 1, float(rect->top) - cv - 1, float(w), float(hh));
        CGImageRef mask = frameMask(path.path, w, hh, s.param.penSize.h, s.param.dash != 0);
        // Without a mask nothing is drawn. With one, the frame appears by filling a plain
        // rectangle in the pen colour through it.
        if (mask) {
            if (s.param.dash) setDashOneOne(c);
            CGContextSetRGBFillColor(c, fr, fgr, fb, 1);
            CGContextClipToMask(c,
                                CGRectMake(maskRect.origin.x + 1, maskRect.origin.y + 1,
                                           maskRect.size.width - 2, maskRect.size.height - 2),
                                mask);
            CGContextFillRect(c, maskRect);
            CGImageRelease(mask);
        }
    }
    // Drops the mask clip, the transform and the colours together.
    CGContextRestoreGState(c);
}

// Regions and patterns.

namespace {
constexpr UInt16 kRegionToRectsParse = 2;
}

// Adds one rectangle to the path, which arrives as the untyped last argument. The coordinates stay
// in QuickDraw's top-down space, so the user of the path has to flip them. Other messages are
// accepted without effect.
OSStatus MyRegionToRectsCallback(UInt16 message, RgnHandle, const Rect* rect, void* path) {
    if (message == kRegionToRectsParse && rect && path)
        CGPathAddRect(static_cast<CGMutablePathRef>(path), nullptr,
                      CGRectMake(rect->left, rect->top, float(rect->right - rect->left),
                                 float(rect->bottom - rect->top)));
    return 0;
}

// Builds a path of rectangles covering the region. On success the caller owns it and releases it
// with CGPathRelease; on an error *path is null, provided path itself wasn't. Joining equal rows
// keeps the path small.
OSStatus ConvertRegionToPath(RgnHandle rgn, CGMutablePathRef* path) {
    if (!path) return paramErr;
    *path = nullptr;
    if (!rgn || !*rgn) return paramErr;
    CGMutablePathRef p = CGPathCreateMutable();
    if (!p) return memFullErr;
    // The region as bands: runs of rows with the same spans become one rectangle per span.
    std::vector<q7n::rgn::Span> band;
    short bandTop = 0, bandBottom = 0;
    // Writes out the collected band and empties it. With no band yet, as before the first row, it
    // does nothing.
    auto flush = [&] {
        for (const auto& sp : band) {
            const Rect r{bandTop, sp.h0, bandBottom, sp.h1};
            MyRegionToRectsCallback(kRegionToRectsParse, rgn, &r, p);
        }
        band.clear();
    };
    q7n::rgn::forEachRow(rgn, [&](short v, std::span<const q7n::rgn::Span> spans) {
        // A row joins the band only if it follows directly and has the same spans. Rows 4, 5 and 6
        // with one span from 2 to 9 become a single rectangle with top 4 and bottom 7; a skipped
        // row starts a new band.
        const bool same =
            !band.empty() && v == bandBottom && band.size() == spans.size() &&
            std::equal(band.begin(), band.end(), spans.begin(),
                       [](const auto& x, const auto& y) { return x.h0 == y.h0 && x.h1 == y.h1; });
        if (same) {
            bandBottom = short(v + 1);
            return;
        }
        flush();
        band.assign(spans.begin(), spans.end());
        bandTop = v;
        bandBottom = short(v + 1);
    });
    // A band is written when a different row follows it, so the last one has to be written here.
    flush();
    // The walk leaves its outcome in the QuickDraw error: a damaged region gives no path.
    if (const OSErr err = QDError(); err != noErr) {
        CGPathRelease(p);
        return err;
    }
    *path = p;
    return noErr;
}

// The Pattern argument isn't read: the bits come from the current port's pen, or are solid when
// there is no port. The caller releases the result.
CGPatternRef CGPatternFromQDCreate(const Pattern*, CGAffineTransform transform) {
    CGrafPtr port = currentPort();
    // The pattern is drawn later, after this call has ended, so its 8 bytes live on the heap. The
    // pattern owns them and frees them through CGPattern_ReleaseQDPattern.
    auto* bytes = static_cast<UInt8*>(std::malloc(8));
    if (!bytes) return nullptr;
    const Pattern pat = port ? penPattern(port) : Pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    std::memcpy(bytes, pat.pat, 8);
    const CGPatternCallbacks callbacks{0, CGPattern_DrawQDPattern, CGPattern_ReleaseQDPattern};
    // One cell is 8 × 8 and repeats without gaps. The false marks an uncoloured pattern: its cell
    // gives only the shape, and the colour comes from the call that sets the fill pattern.
    CGPatternRef p = CGPatternCreate(bytes, CGRectMake(0, 0, 8, 8), transform, 8, 8,
                                     kCGPatternTilingNoDistortion, false, &callbacks);
    // With no pattern to own them, the bytes are freed here.
    if (!p) std::free(bytes);
    return p;
}

void CGPattern_DrawQDPattern(void* patternBytes, CGContextRef c) {
    if (!patternBytes || !c) return;
    // A byte is a row and its highest bit the leftmost pixel, so 0xAA paints columns 0, 2, 4 and
    // 6. No colour is set, as this is an uncoloured pattern.
    const auto* bytes = static_cast<const UInt8*>(patternBytes);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if (bytes[row] & (0x80 >> col)) CGContextFillRect(c, CGRectMake(float(col), float(row), 1, 1));
}

void CGPattern_ReleaseQDPattern(void* patternBytes) {
    std::free(patternBytes);
}

// Context functions.

CGRect CGRectFromRect(const Rect* rect) {
    if (!rect) return CGRectZero;
    return CGRectMake(rect->left, rect->top, float(rect->right - rect->left),
                      float(rect->bottom - rect->top));
}

namespace {
template <class Draw>
void drawTurned(CGContextRef c, CGRect rect, float angle, float dx, float dy, Draw drawIt) {
    if (!c) return;
    CGContextSaveGState(c);
    // The angle is in radians, and dx and dy shift the pivot away from the centre, so they matter
    // only when turning. A rectangle at (10, 10) of size 20 × 20 has its pivot at (20, 20) and is
    // drawn from (-10, -10) in the turned space.
    if (angle != 0) {
        const CGPoint centre = CGRectCenter(rect);
        const float cx = centre.x + dx, cy = centre.y + dy;
        CGContextTranslateCTM(c, cx, cy);
        CGContextRotateCTM(c, angle);
        rect.origin.x -= cx;
        rect.origin.y -= cy;
    }
    drawIt(rect);
    CGContextRestoreGState(c);
}
} // namespace

// Colour, width and dash are the ones set in the context; drawTurned restores the transform
// afterwards.
void CGContextDrawStrokeAngleRect(CGContextRef c, CGRect rect, float angle, float dx, float dy) {
    drawTurned(c, rect, angle, dx, dy, [&](CGRect r) { CGContextStrokeRect(c, r); });
}

void CGContextDrawStrokeAngleEllipseInRect(CGContextRef c, CGRect rect, float angle, float dx, float dy) {
    drawTurned(c, rect, angle, dx, dy, [&](CGRect r) { CGContextStrokeEllipseInRect(c, r); });
}

void pathForArc(CGContextRef c, CGRect rect, float startAngle, float arcAngle) {
    if (!c) return;
    // Clockwise degrees from 12 o'clock become counter-clockwise radians from 3 o'clock.
    const float start = 90 - startAngle;
    // The ends are ordered so that the arc can run counter-clockwise for either sign. Start 0 with
    // arc 90 gives 0 to 90, the quarter between 12 and 3 o'clock; arc -90 gives 90 to 180, the
    // quarter on the other side. This assumes y points up.
    const float from = arcAngle > 0 ? start - arcAngle : start;
    const float to = arcAngle > 0 ? start : start - arcAngle;
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, NSMidX(rect), NSMidY(rect));
    // A unit circle stretched to half the width and height becomes the ellipse inscribed in rect.
    // The scale is restored before the path is stroked, so the line keeps an even width.
    CGContextScaleCTM(c, rect.size.width / 2, rect.size.height / 2);
    CGContextAddArc(c, 0, 0, 1, degrees(from), degrees(to), 0);
    CGContextRestoreGState(c);
}

void CGContextDrawFrameArc(CGContextRef c, CGRect rect, float startAngle, float arcAngle) {
    if (!c) return;
    // Starts afresh, so a path the caller had under construction is lost.
    CGContextBeginPath(c);
    pathForArc(c, rect, startAngle, arcAngle);
    CGContextStrokePath(c);
}

void CGContextFillArc(CGContextRef c, CGRect rect, float startAngle, float arcAngle) {
    if (!c) return;
    CGContextBeginPath(c);
    // Starting at the centre makes a wedge: the arc call draws the first radius to its start, and
    // closing the path draws the second one back.
    CGContextMoveToPoint(c, NSMidX(rect), NSMidY(rect));
    pathForArc(c, rect, startAngle, arcAngle);
    CGContextClosePath(c);
    CGContextFillPath(c);
}

void CGContextDrawLine(CGContextRef c, float x1, float y1, float x2, float y2, float width) {
    if (!c) return;
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, x1, y1);
    CGContextAddLineToPoint(c, x2, y2);
    // The state isn't saved here, so the width stays set in the context after the call.
    CGContextSetLineWidth(c, width);
    CGContextStrokePath(c);
}

// Geometry and bitmaps.

CGPoint CGRectCenter(CGRect rect) {
    return CGPointMake(rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
}

// Keeps the size and moves the rectangle so that its centre falls on the given point.
CGRect CGMoveRect(CGRect rect, CGPoint centre) {
    rect.origin.x = centre.x - rect.size.width / 2;
    rect.origin.y = centre.y - rect.size.height / 2;
    return rect;
}

// The result has the size of b and the centre of a.
CGRect CGCenterRectRect(CGRect a, CGRect b) {
    return CGMoveRect(b, CGRectCenter(a));
}

// Scales content in proportion and centres it in frame. With fit it lies wholly inside, without
// fit it covers the frame. For a frame of 100 × 50 and content of 200 × 200 the ratios are 0.5 and
// 0.25, giving 50 × 50 with fit and 100 × 100 without.
CGRect CGProportionalRect(CGRect frame, CGRect content, bool noEnlarge, bool fit) {
    // Content without a size has no proportion to keep: it is only centred (a scale from a
    // division by 0 would make every edge infinite or undefined).
    if (!(content.size.width > 0) || !(content.size.height > 0))
        return CGMoveRect(content, CGRectCenter(frame));
    const float sx = frame.size.width / content.size.width, sy = frame.size.height / content.size.height;
    // noEnlarge keeps the size only if the content is smaller than the frame in both directions.
    // If one side is already as large as the frame or larger, the scale still applies, and without
    // fit it can be above 1.
    if (!(noEnlarge && sx > 1 && sy > 1)) {
        const float scale = fit ? std::min(sx, sy) : std::max(sx, sy);
        content.size.width *= scale;
        content.size.height *= scale;
    }
    return CGMoveRect(content, CGRectCenter(frame));
}

// Makes a context that draws straight into the buffer's memory: 8 bits a component, alpha first
// and premultiplied. The buffer must outlive the context, which the caller releases.
CGContextRef vImageContext(const vImage_Buffer* buffer) {
    if (!buffer) return nullptr;
    return CGBitmapContextCreate(buffer->data, buffer->width, buffer->height, 8, buffer->rowBytes,
                                 CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
}
