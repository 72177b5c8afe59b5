// Regions and polygons drawn through the current GPort.
//
// A region is drawn as a picture: its mask image (region_masks.h) is coloured for the port and
// drawn over the region's bounds. A polygon is drawn as a path of its points.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qd/gport_impl.h"
#include "platform/qd/region_masks.h"
#include "platform/toolbox/memory.h"

namespace {

UInt8* rowOf(const vImage_Buffer& b, std::size_t y) {
    return static_cast<UInt8*>(b.data) + y * b.rowBytes;
}

// Dilation by a square, each byte the largest of its neighbourhood, as the vector image layer's
// dilation does it: an even side grows to the next odd one, sides are limited to 33, and the
// neighbourhood is cut at the buffer's edges.
void dilateSquare(vImage_Buffer& b, int side) {
    if ((side & 1) == 0) ++side;
    side = std::min(side, 33);
    const long r = side / 2;
    const long w = long(b.width), h = long(b.height);
    std::vector<UInt8> across(std::size_t(w * h) * 4);
    // Rows first, then columns: the square's maximum is the maximum of the row maxima.
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                UInt8 m = 0;
                for (long dx = std::max(0L, x - r); dx <= std::min(w - 1, x + r); ++dx)
                    m = std::max(m, rowOf(b, std::size_t(y))[dx * 4 + k]);
                across[std::size_t((y * w + x) * 4 + k)] = m;
            }
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                UInt8 m = 0;
                for (long dy = std::max(0L, y - r); dy <= std::min(h - 1, y + r); ++dy)
                    m = std::max(m, across[std::size_t((dy * w + x) * 4 + k)]);
                rowOf(b, std::size_t(y))[x * 4 + k] = m;
            }
}

// Draws a coloured mask (A, R, G, B, not premultiplied) over bounds of the port.
void drawMask(GPortPtr port, vImage_Buffer& mask, const Rect& bounds) {
    CGImageRef image = q7n::cg::createImageOver(mask.data, long(mask.width), long(mask.height), 8, 32,
                                                mask.rowBytes, kCGImageAlphaFirst, nullptr);
    if (!image) return;
    CGContextSaveGState(port->ctx);
    CGContextSetShouldAntialias(port->ctx, false);
    CGContextDrawImage(port->ctx, Rect2CGRect(bounds, port), image);
    CGContextRestoreGState(port->ctx);
    CGImageRelease(image);
}

void drawRegion(RgnHandle region, bool framing) {
    GPortPtr port = getCurrentPort();
    if (!port || !port->ctx || !region) return;
    vImage_Buffer mask{};
    if (!Rgn2Vimage_Buffer(region, &mask)) return;
    Rect bounds{};
    GetRegionBounds_mm(region, &bounds);
    if (framing) FrameRgn_Frame(&mask);
    matchWithPort(port, &mask, framing);
    drawMask(port, mask, bounds);
    std::free(mask.data);
}

// The polygon's points, checked against the handle's size; empty for a damaged polygon.
std::vector<Point> pointsOf(PolyHandle polygon) {
    if (!polygon || !*polygon) return {};
    const long count = ((**polygon).polySize - 10) / 4;
    if (count <= 0 || long(GetHandleSize(reinterpret_cast<Handle>(polygon))) < 10 + count * 4) return {};
    const Point* p = (**polygon).polyPoints;
    return std::vector<Point>(p, p + count);
}

// The closed path of the polygon in the port's flipped space, every point moved by (dx, dy).
bool buildPolyPath(GPortPtr port, PolyHandle polygon, CGFloat dx, CGFloat dy) {
    const std::vector<Point> pts = pointsOf(polygon);
    if (pts.empty()) return false;
    CGContextRef c = port->ctx;
    CGContextBeginPath(c);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const CGPoint p = Point2CGPoint(pts[i], port);
        if (i == 0)
            CGContextMoveToPoint(c, p.x + dx, p.y + dy);
        else
            CGContextAddLineToPoint(c, p.x + dx, p.y + dy);
    }
    CGContextClosePath(c);
    return true;
}

} // namespace

void matchWithPort(GPortPtr port, vImage_Buffer* mask, bool framing) {
    if (!port || !mask || !mask->data) return;
    const int side = std::max(port->pnSize.h, port->pnSize.v);
    if (framing && side >= 2) dilateSquare(*mask, side);
    const UInt8 rgb[3] = {UInt8(port->rgbFgColor.red >> 8), UInt8(port->rgbFgColor.green >> 8),
                          UInt8(port->rgbFgColor.blue >> 8)};
    for (std::size_t y = 0; y < mask->height; ++y)
        for (std::size_t x = 0; x < mask->width; ++x) {
            UInt8* p = rowOf(*mask, y) + x * 4;
            if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF) std::memcpy(p + 1, rgb, 3);
        }
    if (port->pnPatMode != 0) SetPenMode_RgnVim(mask, port->pnPatMode);
}

void _FrameRgn(RgnHandle region) {
    drawRegion(region, true);
}

void _PaintRgn(RgnHandle region) {
    drawRegion(region, false);
}

void _FramePoly(PolyHandle polygon) {
    GPortPtr port = getCurrentPort();
    if (!port || !port->ctx) return;
    CGContextSaveGState(port->ctx);
    if (buildPolyPath(port, polygon, 0, 0)) CGContextStrokePath(port->ctx);
    CGContextRestoreGState(port->ctx);
}

void _PaintPoly(PolyHandle polygon) {
    GPortPtr port = getCurrentPort();
    if (!port || !port->ctx) return;
    // One unit right and one down on the screen: the fill then lies where the framed outline's
    // pixels lie.
    if (buildPolyPath(port, polygon, 1, -1)) CGContextFillPath(port->ctx);
}

Boolean _PtInPoly(Point point, PolyHandle polygon) {
    GPortPtr port = getCurrentPort();
    if (!port || !port->ctx || !buildPolyPath(port, polygon, 1, -1)) return false;
    const bool in = CGContextPathContainsPoint(port->ctx, Point2CGPoint(point, port), kCGPathFillStroke);
    CGContextBeginPath(port->ctx);
    return in;
}
