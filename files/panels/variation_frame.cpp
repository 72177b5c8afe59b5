/*
 * Draws the left-out mark in two layers: a translucent rounded rectangle through the port, then a
 * stop sign through a drawing context made for the same port. stopMarkSize fits the sign to the
 * enlarged rectangle, and the position is then converted from the port's downward axis to the
 * context's upward one.
 */
#include "files/panels/variation_frame.h"

#include <algorithm>
#include <cmath>

#include "imaging/quartz/quartz_drawing.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::files {

// Over 40 x 100 a 32 x 32 picture gets min(32, 20, 50) = 20, so 20 x 20; over 20 x 20 the result
// 10 is raised to 16. An empty picture gives 0 x 0, which also avoids dividing by zero.
StopMarkSize stopMarkSize(double imageWidth, double imageHeight, double rectWidth, double rectHeight) {
    if (imageWidth <= 0 || imageHeight <= 0) return {};
    double w = std::min({imageWidth, rectWidth / 2, rectHeight / 2});
    w = std::max(w, kStopMarkMinWidth);
    return {w, imageHeight * w / imageWidth};
}

} // namespace q7n::files

namespace {

constexpr double kStopPi = 3.14159265358979323846;

// A regular octagon with flat top and bottom inscribed in the square of side `side` at (x, y).
void addOctagon(CGContextRef c, double x, double y, double side, double inset) {
    const double cx = x + side / 2;
    const double cy = y + side / 2;
    // The flat sides, not the corners, must touch the square, so the corner radius is the half
    // side divided by cos(22.5°): for side 32 it is about 17.3.
    const double radius = (side / 2 - inset) / std::cos(kStopPi / 8);
    CGContextBeginPath(c);
    for (int i = 0; i < 8; ++i) {
        // Starting at 22.5° and stepping by 45° puts the edges, not the corners, at the top,
        // bottom, left and right.
        const double a = kStopPi / 8 + i * kStopPi / 4;
        const double px = cx + radius * std::cos(a);
        const double py = cy + radius * std::sin(a);
        if (i == 0)
            CGContextMoveToPoint(c, CGFloat(px), CGFloat(py));
        else
            CGContextAddLineToPoint(c, CGFloat(px), CGFloat(py));
    }
    CGContextClosePath(c);
}

// The stop sign in the square of the context's coordinates (origin bottom left).
void drawStopSign(CGContextRef c, double x, double y, double w, double h) {
    const double side = std::min(w, h);
    x += (w - side) / 2;
    y += (h - side) / 2;
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    addOctagon(c, x, y, side, 0);
    CGContextFillPath(c);
    CGContextSetRGBFillColor(c, 0.8, 0, 0, 1);
    // The smaller red octagon over the white one leaves the rim: 2 wide for a side of 32.
    addOctagon(c, x, y, side, side / 16);
    CGContextFillPath(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    const double barHeight = side / 5;
    CGContextFillRect(c, CGRectMake(CGFloat(x + side * 0.22), CGFloat(y + (side - barHeight) / 2),
                                    CGFloat(side * 0.56), CGFloat(barHeight)));
    CGContextRestoreGState(c);
}

} // namespace

void drawVariationObjectFrame(CGrafPtr port, const Rect* bounds, const Rect* rect, int angle, int dh,
                              int dv) {
    if (port == nullptr || rect == nullptr) return;
    Rect r = *rect;
    InsetRect(&r, -1, -1);
    // Point holds its vertical part first, hence dv before dh.
    CGRoundRect_Angle(port, 4, &r, 0, 0, 0, 0.5f, 1, 0, float(angle), Point{short(dv), short(dh)}, 1);

    CGContextRef c = nullptr;
    if (QDCreateCGContextForPort(port, &c) != noErr || c == nullptr) return;
    const double rw = r.right - r.left;
    const double rh = r.bottom - r.top;
    const auto size =
        q7n::files::stopMarkSize(q7n::files::kStopImageSize, q7n::files::kStopImageSize, rw, rh);
    const double portHeight = bounds ? double(bounds->bottom - bounds->top) : 0;
    const double left = r.left + (rw - size.width) / 2;
    const double top = r.top + (rh - size.height) / 2;
    // The context's origin is at the bottom left, so the sign's lower edge is wanted: port height
    // 300, top 100 and height 32 give y = 168.
    drawStopSign(c, left, portHeight - top - size.height, size.width, size.height);
    CGContextRelease(c);
}
