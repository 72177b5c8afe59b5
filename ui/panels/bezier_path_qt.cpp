/*
 * Converts paths and rectangles from a bottom-left origin to Qt's top-left one by mirroring y
 * about the given view height. A path is rebuilt segment by segment in its own order, with each
 * point going through the same flip.
 */
#include "ui/panels/bezier_path_qt.h"

namespace q7n::ui {

namespace {

QPointF flippedPoint(NSPoint p, qreal viewHeight) {
    return QPointF(qreal(p.x), viewHeight - qreal(p.y));
}

} // namespace

QPainterPath toQPainterPath(const NSBezierPath& path, qreal viewHeight) {
    QPainterPath out;
    for (const NSBezierPath::Segment& s : path.segments()) {
        switch (s.kind) {
        case NSBezierPath::Element::MoveTo:
            out.moveTo(flippedPoint(s.points[0], viewHeight));
            break;
        case NSBezierPath::Element::LineTo:
            out.lineTo(flippedPoint(s.points[0], viewHeight));
            break;
        case NSBezierPath::Element::CurveTo:
            out.cubicTo(flippedPoint(s.points[0], viewHeight), flippedPoint(s.points[1], viewHeight),
                        flippedPoint(s.points[2], viewHeight));
            break;
        case NSBezierPath::Element::Close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

// A rectangle's origin moves from its bottom edge to its top, so its height comes off too: in a
// view 100 high, y 10 with height 20 becomes y 70.
QRectF toQRectF(NSRect r, qreal viewHeight) {
    return QRectF(qreal(r.origin.x), viewHeight - qreal(r.origin.y) - qreal(r.size.height),
                  qreal(r.size.width), qreal(r.size.height));
}

} // namespace q7n::ui
