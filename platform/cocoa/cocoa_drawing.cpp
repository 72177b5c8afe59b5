// The drawing routines of the newer views, on the painter interface.
#include "platform/cocoa/cocoa_drawing.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/cocoa/cocoa_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

using q7n::cocoa::Color;
using q7n::cocoa::Painter;
using q7n::cocoa::PathDrawingMode;

namespace {

// The shadow colour of the system: black at a third.
constexpr Color kShadowColor{0, 0, 0, 1.0f / 3.0f};

// Gathers the squares into one path and fills it with a single call, in whatever fill colour the
// painter holds; the caller sets that colour beforehand.
void fillHandles(Painter* p, const NSRect* squares, int n) {
    NSBezierPath path;
    for (int i = 0; i < n; ++i) path.appendBezierPathWithRect(squares[i]);
    p->drawPath(path, PathDrawingMode::Fill);
}

// The height that turns QuickDraw's downward y into the drawing layer's upward y: the routines
// below compute h - y with it.
float frameHeight(const Rect* frame) {
    return float(frame->bottom - frame->top);
}

// The painter of a world's port while the world's pixels are locked; runs draw with it.
template <typename F> void drawIntoWorld(GWorldPtr world, F draw) {
    // Draws through the port's own painter, not the current one, so the world routines need no
    // Set_NSGraphicsContext_form_port call first.
    auto* source = q7n::cocoa::portPainters();
    if (!world || !source) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!LockPixels(pm)) return;
    std::shared_ptr<Painter> painter;
    if (source->painterForPort(world, painter) == 0 && painter) {
        draw(*painter);
        // The flush has to come before UnlockPixels, so that drawing still pending in the painter
        // reaches the pixels while they are locked.
        painter->flush();
    }
    // Reached also when no painter was found, so that each successful LockPixels is paired with an
    // unlock.
    UnlockPixels(pm);
}

} // namespace

// The shadow comes from filling the path in black, so the black shape itself stays on the page; a
// caller that wants another colour there paints over it afterwards, as NSRoundPaintRect does. The
// saved state keeps the shadow and the black fill from leaking into later drawing.
void NSDrawShadow(const NSBezierPath& path, NSSize offset, float blur) {
    Painter* p = q7n::cocoa::currentPainter();
    if (!p) return;
    p->saveGState();
    p->setShadow(offset, blur, kShadowColor);
    p->setFillColor(q7n::cocoa::kBlack);
    p->drawPath(path, PathDrawingMode::Fill);
    p->restoreGState();
}

void NSRoundFrameRect(NSRect r, float radius) {
    if (Painter* p = q7n::cocoa::currentPainter())
        p->drawPath(NSBezierPath::bezierPathWithRoundedRect(r, radius), PathDrawingMode::Stroke);
}

void NSRoundPaintRect(NSRect r, float radius, Boolean shadow) {
    Painter* p = q7n::cocoa::currentPainter();
    if (!p) return;
    NSBezierPath path = NSBezierPath::bezierPathWithRoundedRect(r, radius);
    // Must come before the fill below, which covers the black shape this call leaves. The caller's
    // fill colour is back in force by then, because NSDrawShadow restores the state.
    if (shadow) NSDrawShadow(path, NSSize{4, -4}, 2);
    p->drawPath(path, PathDrawingMode::Fill);
}

// The two flags choose the outline: with shadow a rounded path one unit inside r, with whiteFill
// alone the plain rectangle, where radius plays no part. With neither flag there is no path and
// nothing is drawn.
void NSDrawRoundRectBorder(NSRect r, float radius, Boolean shadow, Boolean whiteFill) {
    Painter* p = q7n::cocoa::currentPainter();
    if (!p) return;
    NSBezierPath path;
    bool hasPath = false;
    p->saveGState();
    if (shadow) {
        path = NSBezierPath::bezierPathWithRoundedRect(NSInsetRect(r, 1, 1), radius);
        hasPath = true;
        p->setShadow(NSSize{6, -4}, 9, kShadowColor);
        if (whiteFill) {
            // The inner save confines the white fill colour; the shadow set just before belongs to
            // the outer state and therefore applies to this fill.
            p->saveGState();
            p->setFillColor(q7n::cocoa::kWhite);
            p->drawPath(path, PathDrawingMode::Fill);
            p->restoreGState();
        }
        p->clipToPath(path);
    } else if (whiteFill) {
        path = NSBezierPath::bezierPathWithRect(r);
        hasPath = true;
        p->saveGState();
        p->setFillColor(q7n::cocoa::kWhite);
        p->drawPath(path, PathDrawingMode::Fill);
        p->restoreGState();
    }
    // Drops the shadow and the clip before the border is stroked. A stroke is centred on its path,
    // so with the clip still set the outer half of the line would be cut away.
    p->restoreGState();
    if (hasPath) p->drawPath(path, PathDrawingMode::Stroke);
}

void NSDrawCrossLine(NSRect r) {
    Painter* p = q7n::cocoa::currentPainter();
    if (!p) return;
    NSBezierPath path;
    path.moveToPoint({NSMidX(r), NSMinY(r)});
    path.lineToPoint({NSMidX(r), NSMaxY(r)});
    // A second moveToPoint starts a separate piece of the path, so no slanting line joins the end
    // of the vertical stroke to the start of the horizontal one.
    path.moveToPoint({NSMinX(r), NSMidY(r)});
    path.lineToPoint({NSMaxX(r), NSMidY(r)});
    p->drawPath(path, PathDrawingMode::Stroke);
}

// Paints two equal squares, the coloured one shifted by -1 in x and y, so a one-unit dark edge
// remains on the sides of larger x and larger y. The state is not saved: the painter's fill colour
// is color afterwards.
void NSDrawHandleRect(NSRect r, Color color) {
    Painter* p = q7n::cocoa::currentPainter();
    if (!p) return;
    p->setFillColor(q7n::cocoa::kControlDarkShadow);
    p->drawPath(NSBezierPath::bezierPathWithRect(r), PathDrawingMode::Fill);
    p->setFillColor(color);
    p->drawPath(NSBezierPath::bezierPathWithRect(NSOffsetRect(r, -1, -1)), PathDrawingMode::Fill);
}

void NSDrawCorner(NSRect r) {
    Painter* p = q7n::cocoa::currentPainter();
    if (!p) return;
    NSRect h[8];
    GetCornerHandleNSRect(r, h);
    fillHandles(p, h, 8);
}

void NSDrawCorner4(NSRect r) {
    Painter* p = q7n::cocoa::currentPainter();
    if (!p) return;
    NSRect h[8];
    GetCornerHandleNSRect(r, h);
    // Takes the first four squares of the array, so the result depends on the order in which
    // GetCornerHandleNSRect stores them.
    fillHandles(p, h, 4);
}

void NSDrawCorner(NSRect r, Color color) {
    NSRect h[8];
    GetCornerHandleNSRect(r, h);
    // Each square is finished, dark edge and face, before the next begins, so where handles of a
    // small rectangle overlap the later one lies on top.
    for (const NSRect& square : h) NSDrawHandleRect(square, color);
}

void NSDrawCString(const char* text, NSPoint at, float fontSize, float red, float green, float blue,
                   float alpha) {
    Painter* p = q7n::cocoa::currentPainter();
    if (!p || !text) return;
    q7n::cocoa::TextStyle style;
    style.fontSize = fontSize;
    style.color = Color{red, green, blue, alpha};
    p->drawText(GetNSStringFromCString(text), at, style);
}

// Makes the port's painter the current one, which the NSDraw and NSRound routines above then pick
// up. On failure it logs, returns null and leaves the current painter as it was. The returned
// pointer owns nothing, so it must not be kept beyond the painter's life.
Painter* Set_NSGraphicsContext_form_port(CGrafPtr port) {
    std::shared_ptr<Painter> painter;
    OSStatus status = unimpErr; // no drawing layer: nothing can draw into a port yet
    if (auto* source = q7n::cocoa::portPainters()) status = source->painterForPort(port, painter);
    // A zero status with an empty painter counts as failure too, so a caller needs no test beyond
    // the null check.
    if (status != 0 || !painter) {
        DebugPrintfWithTime("Set_NSGraphicsContext_form_port:status %d port:%x", int(status),
                            unsigned(reinterpret_cast<std::uintptr_t>(port)));
        return nullptr;
    }
    q7n::cocoa::setCurrentPainter(painter);
    return painter.get();
}

void DrawNSShadowRect(CGrafPtr port, const Rect* r, float blur) {
    const q7n::qd::SavedPort saved;
    SetPort(port);
    Rect bounds;
    GetPortBounds(port, &bounds);
    // The port's height is needed to convert the top-down QuickDraw rectangle.
    NSRect rect = Rect2NSRect(*r, float(bounds.bottom - bounds.top));
    {
        // Opened before the current painter is changed, and closed at the end of this block, ahead
        // of the saved port.
        q7n::cocoa::PainterScope scope;
        if (Painter* p = Set_NSGraphicsContext_form_port(port)) {
            p->saveGState();
            NSDrawShadow(NSBezierPath::bezierPathWithRect(rect), NSSize{4, -4}, blur);
            p->restoreGState();
        }
    }
}

void DrawNSBezelRect(CGrafPtr port, const Rect* r, short kind) {
    Rect bounds;
    GetPortBounds(port, &bounds);
    NSRect rect = Rect2NSRect(*r, float(bounds.bottom - bounds.top));
    q7n::cocoa::PainterScope scope;
    Painter* p = Set_NSGraphicsContext_form_port(port);
    if (!p) return;
    p->saveGState();
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 100:
        // Keeps the bezel's drawing inside the rectangle; the restoreGState at the end lifts the
        // clip again.
        p->clipToPath(NSBezierPath::bezierPathWithRect(rect));
        p->drawBezel(rect, q7n::cocoa::BezelKind(kind));
        break;
    default:
        // A one-pixel frame just inside the rectangle.
        p->setLineWidth(1);
        // A stroke is centred on its path: a left edge at 10 moves to 10.5, so the line covers 10
        // to 11 exactly. Without the half-unit inset it would cover 9.5 to 10.5 and straddle two
        // pixels.
        p->drawPath(NSBezierPath::bezierPathWithRect(NSInsetRect(rect, 0.5f, 0.5f)), PathDrawingMode::Stroke);
        break;
    }
    p->restoreGState();
}

// The origin is the top edge and the height comes out negative. In a frame 100 high, left 5, top
// 10, right 25, bottom 30 gives origin (5, 90) and size 20 by -20, which spans y 70 to 90. Code
// below that needs edges or half-axes passes such a rectangle through NSFitRect first.
void RectToCGRect(const Rect* frame, const Rect* r, CGRect* out) {
    float h = frameHeight(frame);
    *out = CGRectMake(r->left, h - r->top, float(r->right - r->left), float(r->top - r->bottom));
}

namespace {

// Changes the painter's line width, cap and stroke colour without saving them, so they remain set
// after the calling routine returns.
void strokeSetup(Painter* p, float red, float green, float blue, float width, float alpha) {
    p->setLineWidth(width);
    p->setLineCap(q7n::cocoa::LineCap::Round);
    p->setStrokeColor(Color{red, green, blue, alpha});
}

} // namespace

void drawLine(Painter* context, const Rect* frame, const Rect* r, float red, float green, float blue,
              float lineWidth, float alpha) {
    if (!context) return;
    float h = frameHeight(frame);
    NSBezierPath path;
    path.moveToPoint({float(r->left), h - r->top});
    path.lineToPoint({float(r->right), h - r->bottom});
    strokeSetup(context, red, green, blue, lineWidth, alpha);
    // A path of two points encloses no area, so the fill part adds nothing and the fill colour
    // need not be set.
    context->drawPath(path, PathDrawingMode::FillStroke);
}

void drawArrowLine(Painter* context, const Rect* frame, const Rect* r, float red, float green, float blue,
                   float lineWidth, float alpha) {
    if (!context) return;
    float h = frameHeight(frame);
    NSPoint s{float(r->left), h - r->top}, e{float(r->right), h - r->bottom};
    // The angle from the end back to the start, plus a quarter turn to suit the sin and -cos used
    // below. Each barb is 12 long and lies 15 degrees to one side of the shaft. For s (0, 0) and e
    // (100, 0), theta is 270 degrees and the barbs, rounded to whole units, end at (88, -3) and
    // (88, 3). When both points coincide atan2 gives 0, and a head is still drawn, its barbs
    // towards larger x.
    double theta = std::atan2(double(s.y) - e.y, double(s.x) - e.x) + std::numbers::pi / 2;
    NSBezierPath path;
    for (double a : {theta + std::numbers::pi / 12, theta - std::numbers::pi / 12}) {
        path.moveToPoint(e);
        path.lineToPoint(
            {e.x + float(std::round(12 * std::sin(a))), e.y + float(std::round(-12 * std::cos(a)))});
    }
    path.moveToPoint(e);
    path.lineToPoint(s);
    strokeSetup(context, red, green, blue, lineWidth, alpha);
    context->drawPath(path, PathDrawingMode::FillStroke);
}

void drawPathList(Painter* context, const CGPoint* points, long count, float red, float green, float blue,
                  float lineWidth, float alpha) {
    if (!context || !points || count < 2) return;
    NSBezierPath path;
    path.moveToPoint(points[0]);
    for (long i = 1; i < count; ++i) path.lineToPoint(points[i]);
    strokeSetup(context, red, green, blue, lineWidth, alpha);
    // Filling treats an open path as closed, so with three or more points the area between them
    // would be painted in the painter's last fill colour; the clear colour prevents that.
    context->setFillColor(q7n::cocoa::kClear);
    context->drawPath(path, PathDrawingMode::FillStroke);
    context->flush();
}

void drawSelectFrame(Painter* context, CGRect r, const Point* extension, float red, float green, float blue,
                     float alpha, Boolean fill) {
    if (!context) return;
    NSBezierPath path = NSBezierPath::bezierPathWithRect(r);
    if (extension) {
        NSRect n = NSFitRect(r);
        // Half the extension goes to each end of an edge: v = 10 lengthens the vertical edges by 5
        // above and 5 below. Dividing by 2.0f keeps the half of an odd value, so 5 gives 2.5.
        float ev = extension->v / 2.0f, eh = extension->h / 2.0f;
        float x0 = NSMinX(n), x1 = NSMaxX(n), y0 = NSMinY(n), y1 = NSMaxY(n);
        path.moveToPoint({x0, y0 - ev});
        path.lineToPoint({x0, y1 + ev});
        path.moveToPoint({x1, y0 - ev});
        path.lineToPoint({x1, y1 + ev});
        path.moveToPoint({x0 - eh, y0});
        path.lineToPoint({x1 + eh, y0});
        path.moveToPoint({x0 - eh, y1});
        path.lineToPoint({x1 + eh, y1});
    }
    Color c{red, green, blue, alpha};
    context->setLineWidth(2);
    context->setStrokeColor(c);
    // Compared with 1, not tested for nonzero: any other value takes the outline branch.
    if (fill == 1) {
        context->setLineWidth(0);
        context->setFillColor(c);
    } else {
        context->setFillColor(q7n::cocoa::kClear);
    }
    context->drawPath(path, PathDrawingMode::FillStroke);
}

void drawSelectRects(Painter* context, const Rect* frame, const Rect* rects, unsigned short count,
                     const Point* extension, Boolean fill, float red, float green, float blue, float alpha) {
    if (!context || !rects) return;
    for (unsigned short i = 0; i < count; ++i) {
        CGRect r;
        RectToCGRect(frame, &rects[i], &r);
        // A null extension is passed on as it is and gives plain frames.
        drawSelectFrame(context, r, extension, red, green, blue, alpha, fill);
    }
}

void clearSelectFrame(Painter* context, CGRect) {
    if (context) context->clearRect(CGRectMake(0, 0, 640, 480));
}

void drawOval(Painter* context, CGRect r, float red, float green, float blue, float alpha, Boolean fill) {
    if (!context) return;
    r = NSFitRect(r);
    float rx = r.size.width / 2, ry = r.size.height / 2;
    // This also guards the divisions of one half-axis by the other below.
    if (rx <= 0 || ry <= 0) return; // no ellipse without both half-axes
    float cx = NSMidX(r), cy = NSMidY(r);
    // A circle of the shorter half-axis, drawn in a space stretched along the longer axis.
    float sx = rx >= ry ? rx / ry : 1, sy = rx >= ry ? 1 : ry / rx;
    float radius = std::min(rx, ry);
    // The scaling works from the origin and would move the centre as well, so the centre is
    // divided by the factors first. For a rectangle 80 by 40 at (0, 0), rx is 40, ry 20 and sx 2:
    // the circle is 40 by 40 at (0, 0), and doubling its x gives the full 80 by 40.
    NSRect circle = NSMakeRect(cx / sx - radius, cy / sy - radius, 2 * radius, 2 * radius);
    NSBezierPath path = NSBezierPath::bezierPathWithOvalInRect(circle);
    // Transforms the path rather than the painter, so the line width set below is the same all the
    // way round.
    path.transformUsingAffineTransform(NSAffineTransform::scale(sx, sy));
    context->setLineWidth(2);
    context->setStrokeColor(Color{red, green, blue, alpha});
    context->setFillColor(Color{red, green, blue, 0});
    if (fill == 1) {
        context->setLineWidth(0);
        context->setFillColor(Color{red, green, blue, alpha});
    }
    context->drawPath(path, PathDrawingMode::FillStroke);
}

void drawDot(GWorldPtr world, Point p, float red, float green, float blue, float diameter, float alpha) {
    drawIntoWorld(world, [&](Painter& painter) {
        // The point is the centre of the disc: h = 10 with diameter 5 spans 7.5 to 12.5. World
        // coordinates are passed on without the h - y flip of the line routines.
        NSRect disc = NSMakeRect(p.h - diameter / 2, p.v - diameter / 2, diameter, diameter);
        painter.setFillColor(Color{red, green, blue, alpha});
        painter.drawPath(NSBezierPath::bezierPathWithOvalInRect(disc), PathDrawingMode::Fill);
    });
}

void drawPath(GWorldPtr world, const Point* start, Point end, float red, float green, float blue,
              float lineWidth, float alpha) {
    if (!start) return; // without a start there is no current point to draw from
    drawIntoWorld(world, [&](Painter& painter) {
        NSBezierPath path;
        path.moveToPoint({float(start->h), float(start->v)});
        path.lineToPoint({float(end.h), float(end.v)});
        // Closing leads back along the same segment, so the path still encloses no area, and its
        // ends are joined instead of capped.
        path.closePath();
        Color c{red, green, blue, alpha};
        painter.setLineWidth(lineWidth);
        painter.setStrokeColor(c);
        painter.setFillColor(c);
        painter.drawPath(path, PathDrawingMode::FillStroke);
    });
}

NSSize sizeForStringDrawing(std::string_view text, const q7n::cocoa::TextStyle& attributes, float width) {
    auto* layout = q7n::cocoa::textLayout();
    // Without a layout service the size is zero, which a caller cannot tell from text that
    // measures nothing.
    if (!layout) return NSSize{};
    return layout->sizeForString(text, attributes, width);
}
