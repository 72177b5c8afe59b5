// The path image view's geometry. Everything here works on view coordinates with y upward and on
// the logical square; the view only converts its events into these and draws what comes back.
#include "checks/stampkinds/path_view_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/cocoa/cocoa_geometry.h"

namespace q7n::stampkinds {

namespace {

NSPoint minusPt(NSPoint a, NSPoint b) {
    return {a.x - b.x, a.y - b.y};
}
NSPoint plusPt(NSPoint a, NSPoint b) {
    return {a.x + b.x, a.y + b.y};
}
NSPoint scaledPt(float k, NSPoint a) {
    return {k * a.x, k * a.y};
}

// The overlap of two rectangles; a zero rectangle when they do not overlap.
NSRect clippedRect(NSRect a, NSRect b) {
    // Rectangles that only share an edge count as not overlapping, so the result never has a zero
    // or negative side unless it is the zero rectangle.
    float x0 = std::max(NSMinX(a), NSMinX(b)), x1 = std::min(NSMaxX(a), NSMaxX(b));
    float y0 = std::max(NSMinY(a), NSMinY(b)), y1 = std::min(NSMaxY(a), NSMaxY(b));
    if (x1 <= x0 || y1 <= y0) return NSRect{};
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

bool rectLiesInside(NSRect inner, NSRect outer) {
    return NSMinX(inner) >= NSMinX(outer) && NSMaxX(inner) <= NSMaxX(outer) &&
           NSMinY(inner) >= NSMinY(outer) && NSMaxY(inner) <= NSMaxY(outer);
}

// A record without a "tool" number counts as a rectangle.
int toolOfPath(const plist::Dict& path) {
    return int(pathNumber(path, kPathTool).value_or(kPathToolRect));
}

} // namespace

// ---- Frames and conversions ----

PathViewFrames getViewRect(NSRect viewFrame, NSSize imageSize, int frameStyle) {
    PathViewFrames f;
    f.viewRect = viewFrame;
    if (frameStyle == kPathViewGreyBezelStyle)
        f.viewRect = NSInsetRect(viewFrame, kPathViewBezelInset, kPathViewBezelInset);
    f.imageRect = NSMakeRect(0, 0, imageSize.width, imageSize.height);
    // drawRect stays the zero rectangle when the image has no size or the bezel inset leaves no
    // room. view2ImageRect and magnifierSourceRect test for that before they scale by it.
    if (imageSize.width > 0 && imageSize.height > 0 && !NSIsEmptyRect(f.viewRect))
        f.drawRect = NSProportionalRect(f.viewRect, f.imageRect, false);
    return f;
}

NSRect view2ImageRect(NSRect r, NSRect drawRect) {
    // A rectangle dragged left or downward has a negative side and counts as empty here, so it has
    // to pass through positiveRect first. An empty drawRect gives no scale to map by.
    if (NSIsEmptyRect(r) || NSIsEmptyRect(drawRect)) return NSRect{};
    return clippedRect(NSMapRect(r, drawRect, LogicalRect), LogicalRect);
}

NSRect ImageRect2view(NSRect r, NSRect drawRect) {
    return NSMapRect(r, LogicalRect, drawRect);
}

NSPoint view2ImagePoint(NSPoint p, NSRect drawRect) {
    return point2Logical(p, drawRect);
}

NSPoint Image2viewPoint(NSPoint p, NSRect drawRect) {
    return logical2Point(p, drawRect);
}

NSRect pathViewRect(const plist::Dict& path, NSRect drawRect) {
    return logical2Rect(path, drawRect);
}

std::vector<NSPoint> pathViewPoints(const plist::Dict& path, NSRect drawRect) {
    std::vector<NSPoint> points = pathPointsOf(path);
    for (NSPoint& p : points) p = Image2viewPoint(p, drawRect);
    return points;
}

NSRect positiveRect(NSRect r) {
    return NSFitRect(r);
}

bool rectIsEmpty(NSRect r) {
    // Written as a negated "greater than" test so that a NaN side counts as empty, just as zero
    // and negative sides do.
    return !(r.size.width > 0 && r.size.height > 0);
}

// ---- Hit test ----

bool edgeBandContains(NSPoint a, NSPoint b, NSPoint p) {
    NSPoint d = minusPt(a, b);
    float length = std::hypot(d.x, d.y);
    // Two vertices on the same spot give no direction, and the division below would be by zero.
    if (length <= 0) return false;
    NSPoint u = scaledPt(1 / length, d);
    NSPoint n{-u.y, u.x};
    // The two offsets are opposite and combine a step across the edge with one along it, which
    // slants the ends. For a = (10, 0), b = (0, 0): u = (1, 0), n = (0, 1), out = (-2, 2), in =
    // (2, -2), and the band's corners are (8, 2), (12, -2), (2, -2), (-2, 2).
    const NSPoint out = scaledPt(kPathEdgeBand, minusPt(n, u)), in = scaledPt(kPathEdgeBand, minusPt(u, n));
    NSPoint band[4] = {plusPt(a, out), plusPt(a, in), plusPt(b, in), plusPt(b, out)};
    return polygonContains(band, p);
}

bool polygonContains(std::span<const NSPoint> polygon, NSPoint p) {
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one and starts at the last point, which closes the polygon. An empty polygon
    // never enters the loop.
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        NSPoint a = polygon[i], b = polygon[j];
        // Counts the edges crossed by a ray from p toward larger x. The first test is true only
        // when the ends lie on different sides of p's height, so b.y - a.y cannot be zero in the
        // division, and a vertex shared by two edges is not counted twice. In the square (0, 0) to
        // (4, 4), p = (1, 1) crosses only the side at x = 4: one flip, inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

bool ovalContains(NSRect r, NSPoint p) {
    if (rectIsEmpty(r)) return false;
    // Scales the ellipse to a unit circle about its centre; the outline itself counts as inside.
    // For r = (0, 0, 20, 10) and p = (16, 5), dx is 0.6 and dy 0, so 0.36 is inside.
    float dx = (p.x - NSMidX(r)) / (r.size.width / 2), dy = (p.y - NSMidY(r)) / (r.size.height / 2);
    return dx * dx + dy * dy <= 1;
}

namespace {

// Tells hitTestPaths how to go on: Final ends the scan, Body is remembered while later paths are
// tried, and Miss leaves the remembered hit alone.
enum class HitKind { Miss, Body, Final };

// One path's part of the hit test: a final hit (a non-zero anchor), a body hit or a miss.
HitKind hitOnePath(const plist::Dict& path, NSPoint p, NSRect drawRect, bool control, int& anchor) {
    anchor = kPathAnchorBody;
    NSRect r = pathViewRect(path, drawRect);
    // The cheap rejection for every kind of path. For a polygon it relies on "rect" being the
    // bounding box of the points: a stale box would make vertices outside it unreachable. The slop
    // equals half a vertex square, so a square centred on the box's border is still covered.
    if (!NSPointInRect(p, NSInsetRect(r, -kPathHitSlop, -kPathHitSlop))) return HitKind::Miss;
    std::vector<NSPoint> vertices = pathViewPoints(path, drawRect);
    if (!vertices.empty()) {
        // Runs through all vertices without stopping, so where two squares overlap the later
        // vertex wins. Vertices go before edges because the edge bands also cover the vertices,
        // and would otherwise hide them.
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            NSRect square = NSMakeRect(vertices[i].x - kPathVertexHalf, vertices[i].y - kPathVertexHalf,
                                       2 * kPathVertexHalf, 2 * kPathVertexHalf);
            if (NSPointInRect(p, square)) anchor = kPathAnchorVertex + int(i);
        }
        if (anchor != kPathAnchorBody) return HitKind::Final;
        // The modulo joins the last vertex to the first. polyEdgeAt scans in the same order with
        // the same band, so for the same point it names the edge that was hit here.
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            if (edgeBandContains(vertices[i], vertices[(i + 1) % vertices.size()], p)) {
                anchor = control ? kPathAnchorAddPoint : kPathAnchorEdge;
                return HitKind::Final;
            }
        }
        return polygonContains(vertices, p) ? HitKind::Body : HitKind::Miss;
    }
    anchor = NSGetRectPart(r, p);
    // Handles are settled before the oval test, since the corner handles of the rectangle lie
    // outside the ellipse and would be taken for misses.
    if (anchor >= kRectPartMinXMaxY) return HitKind::Final;
    if (toolOfPath(path) == kPathToolOval) {
        anchor = kPathAnchorBody;
        // The edge of an oval is the ring between two ellipses. A view rectangle of 100 × 60 is
        // tested against 104 × 64 outside and 88 × 48 inside. An oval 12 units or less across has
        // no inner ellipse, so all of it answers as edge.
        if (!ovalContains(NSInsetRect(r, -kPathOvalOuter, -kPathOvalOuter), p)) return HitKind::Miss;
        if (!ovalContains(NSInsetRect(r, kPathOvalInner, kPathOvalInner), p)) {
            anchor = kPathAnchorEdge;
            return HitKind::Final;
        }
        return HitKind::Body;
    }
    return anchor == kPathAnchorBody ? HitKind::Body : HitKind::Final;
}

} // namespace

PathHit hitTestPaths(std::span<const PathRef> paths, NSPoint p, NSRect drawRect, bool control) {
    PathHit hit;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Null entries are skipped but still counted, so the answered index fits the caller's
        // list.
        if (!paths[i]) continue;
        int anchor = kPathAnchorBody;
        // An oval's near miss keeps a body hit of an earlier path: the pointer is still on that path.
        switch (hitOnePath(paths[i]->record, p, drawRect, control, anchor)) {
        case HitKind::Miss:
            break;
        case HitKind::Body:
            hit = {i, kPathAnchorBody};
            break;
        case HitKind::Final:
            // Paths later in the list are not looked at, even if they also contain the point.
            return {i, anchor};
        }
    }
    return hit;
}

std::optional<std::size_t> smallestPathAt(std::span<const PathRef> paths, NSPoint p, NSRect drawRect) {
    std::optional<std::size_t> best;
    float bestArea = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i]) continue;
        NSRect r = pathViewRect(paths[i]->record, drawRect);
        // No slop here, unlike the hit test: the point must be in the view rectangle itself. For
        // ovals and polygons the whole bounding rectangle counts.
        if (!NSPointInRect(p, r)) continue;
        float area = r.size.width * r.size.height;
        if (!best || area < bestArea) best = i, bestArea = area;
    }
    return best;
}

PathCursor cursorForAnchor(int anchor, bool control, int vertexCount) {
    // Vertex anchors have no upper end, so they are handled before the switch. The minus cursor
    // needs more than three vertices, the same limit canRemovePolyPoint applies.
    if (anchor >= kPathAnchorVertex)
        return control && vertexCount > kPathMinimumPolyPoints ? PathCursor::ArrowMinus
                                                               : PathCursor::FreeResize;
    switch (anchor) {
    case kPathAnchorAddPoint:
        return PathCursor::ArrowPlus;
    case kRectPartMove:
        return PathCursor::Crosshair;
    case kRectPartMinXMaxY:
    case kRectPartMaxXMinY:
        return PathCursor::ResizeDiagonal135;
    case kRectPartMidMaxY:
    case kRectPartMidMinY:
        return PathCursor::ResizeUpDown;
    case kRectPartMaxXMaxY:
    case kRectPartMinXMinY:
        return PathCursor::ResizeDiagonal45;
    case kRectPartMaxXMid:
    case kRectPartMinXMid:
        return PathCursor::ResizeLeftRight;
    default:
        return PathCursor::Arrow;
    }
}

// ---- Drags ----

NSPoint constrainDrag(NSPoint press, NSPoint q) {
    NSPoint d = minusPt(q, press);
    // The absolute value folds upward and downward drags together, leaving 0 to 180 degrees. A
    // drag of (10, -3) gives about 17 degrees and keeps the press's y; (4, 9) gives about 66 and
    // keeps its x. Exactly 45 or 135 counts as vertical.
    double angle = std::atan2(std::fabs(d.y), d.x) * 180.0 / M_PI;
    if (angle < 45 || angle > 135)
        q.y = press.y;
    else
        q.x = press.x;
    return q;
}

NSRect newShapeRect(int tool, NSPoint press, NSPoint q) {
    if (tool == kPathViewToolOval) {
        float radius = std::hypot(q.x - press.x, q.y - press.y);
        return NSMakeRect(press.x - radius, press.y - radius, 2 * radius, 2 * radius);
    }
    // The sides are negative when q is left of or below the press; positiveRect turns such a
    // rectangle round.
    return NSMakeRect(press.x, press.y, q.x - press.x, q.y - press.y);
}

std::vector<NSPoint> rectCorners(NSRect r) {
    // This order has to match handleToVertexAnchor, which turns the corner handles into indexes
    // into this list.
    return {NSTopLeft(r), NSTopRight(r), NSBottomRight(r), NSBottomLeft(r)};
}

int handleToVertexAnchor(int anchor) {
    // The integer division sends corner handles 2, 4, 6, 8 to 100, 101, 102, 103, the order of
    // rectCorners. A side handle shares the result of the corner before it: 3 gives 100, 5 gives
    // 101.
    return anchor / 2 + 99;
}

std::vector<NSPoint> movedVertex(std::span<const NSPoint> vertices, int anchor, NSPoint d) {
    std::vector<NSPoint> moved(vertices.begin(), vertices.end());
    const int i = anchor - kPathAnchorVertex;
    // An anchor that names no vertex returns the points unchanged.
    if (i >= 0 && i < int(moved.size())) moved[std::size_t(i)] = plusPt(moved[std::size_t(i)], d);
    return moved;
}

int feedbackTool(int viewTool, const plist::Dict* grabbed) {
    // The frame and line tools keep their own feedback even with a path grabbed; otherwise the
    // grabbed path's own tool wins over the view's.
    if (viewTool == kPathViewToolFrame || viewTool == kPathViewToolLine) return viewTool;
    return grabbed ? toolOfPath(*grabbed) : viewTool;
}

std::vector<std::size_t> pathsInsideOutline(std::span<const PathRef> paths, NSRect outline, NSRect drawRect) {
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (paths[i] && rectLiesInside(pathViewRect(paths[i]->record, drawRect), outline))
            inside.push_back(i);
    return inside;
}

// ---- Releases ----

bool releaseActs(double elapsedSeconds, int tool) {
    return elapsedSeconds > kPathMinimumPressSeconds && tool != kPathViewToolFrame;
}

bool withinDistance(NSPoint a, NSPoint b, float distance) {
    // Each axis is tested by itself, so the area is a square: (0, 0) and (2, 2) are within 2 of
    // each other.
    return std::fabs(a.x - b.x) <= distance && std::fabs(a.y - b.y) <= distance;
}

bool sizeChanged(NSRect trackRect, NSRect rect) {
    return std::fabs(trackRect.size.width - rect.size.width) >= 1 ||
           std::fabs(trackRect.size.height - rect.size.height) >= 1;
}

bool newShapeBigEnough(NSRect trackRect, NSRect drawRect) {
    // Measured in view units, so the limit depends on the zoom: with a drawRect 400 wide, a
    // logical width of 0.75 maps to exactly 3 and is still too small.
    NSRect v = ImageRect2view(trackRect, drawRect);
    return v.size.width > kPathMinimumNewSize && v.size.height > kPathMinimumNewSize;
}

plist::Dict drawnPathRecord(NSRect trackRect, int tool) {
    plist::Dict d;
    d[kPathRect] = rectValue(trackRect);
    d[kPathColor] = kPathDefaultColor;
    d[kPathTool] = tool;
    d[kPathSearch] = kPathDefaultSearch;
    return d;
}

bool restoreSavedGeometry(plist::Dict& path) {
    // "push" 1 marks that a saved copy exists. It is set to 0 below, so a second call does nothing
    // and returns false.
    if (pathNumber(path, kPathPush).value_or(0) != 1) return false;
    if (auto saved = pathRectValue(path, kPathRect2)) path[kPathRect] = rectValue(*saved);
    auto savedPoints = path.find(kPathPoints2);
    // Points are put back only when the path still has points and a copy was saved; a rectangle or
    // oval does not gain any.
    if (path.contains(kPathPoints) && savedPoints != path.end()) path[kPathPoints] = savedPoints->second;
    path[kPathPush] = 0;
    path.erase(kPathRect2);
    path.erase(kPathPoints2);
    return true;
}

// ---- Polygon editing ----

int PolyPoints(const plist::Dict& path) {
    return GetPolyPoints(path);
}

void PolyMap_toRect(plist::Dict& path, NSRect r) {
    // The path's present "rect" is the source of the mapping, so call this before storing r there.
    // Mapping from (10, 10, 20, 20) to (10, 10, 40, 20) takes the point (20, 20) to (30, 20).
    if (auto from = pathRectValue(path, kPathRect)) mapPathPoints(path, *from, r);
}

std::optional<int> polyEdgeAt(const plist::Dict& path, NSPoint viewPoint, NSRect drawRect) {
    std::vector<NSPoint> v = pathViewPoints(path, drawRect);
    for (std::size_t i = 0; i < v.size(); ++i)
        if (edgeBandContains(v[i], v[(i + 1) % v.size()], viewPoint)) return int(i);
    return std::nullopt;
}

void insertPolyPoint(plist::Dict& path, int edge, NSPoint viewPoint, NSRect drawRect) {
    std::vector<NSPoint> points = pathPointsOf(path);
    // The new vertex goes behind the edge's first point. The closing edge 3 of a four-point
    // polygon gives position 4, the end of the list. An edge number out of range is held to the
    // start or the end.
    std::size_t at = std::min(points.size(), std::size_t(std::max(edge + 1, 0)));
    points.insert(points.begin() + std::ptrdiff_t(at), view2ImagePoint(viewPoint, drawRect));
    path[kPathPoints] = pathPointsData(points);
    // Inserting a point can widen the outline, and "rect" must remain its bounding box for the hit
    // test.
    MakePolyBox(path);
}

bool canRemovePolyPoint(const plist::Dict& path, int anchor) {
    const int n = PolyPoints(path), i = anchor - kPathAnchorVertex;
    return n > kPathMinimumPolyPoints && i >= 0 && i < n;
}

void removePolyPoint(plist::Dict& path, int anchor) {
    // Also protects the erase below from an anchor that is not a vertex of this polygon.
    if (!canRemovePolyPoint(path, anchor)) return;
    std::vector<NSPoint> points = pathPointsOf(path);
    points.erase(points.begin() + (anchor - kPathAnchorVertex));
    path[kPathPoints] = pathPointsData(points);
    MakePolyBox(path);
}

void MakePolyBox(plist::Dict& path) {
    std::vector<NSPoint> points = pathPointsOf(path);
    // Without points "rect" is left as it is, so rectangles and ovals keep theirs.
    if (!points.empty()) path[kPathRect] = rectValue(pathPointsBounds(points));
}

void setPathViewPoints(plist::Dict& path, std::span<const NSPoint> viewPoints, NSRect drawRect) {
    std::vector<NSPoint> points;
    points.reserve(viewPoints.size());
    for (NSPoint p : viewPoints) {
        // A vertex dragged past the image stops at its edge, so the path stays in the square.
        p.x = std::clamp(p.x, NSMinX(drawRect), NSMaxX(drawRect));
        p.y = std::clamp(p.y, NSMinY(drawRect), NSMaxY(drawRect));
        points.push_back(view2ImagePoint(p, drawRect));
    }
    // Only the points are stored. The caller has to bring "rect" into line, for instance with
    // MakePolyBox.
    path[kPathPoints] = pathPointsData(points);
}

// ---- Arrow keys ----

NSPoint arrowKeyOffset(int keyCode) {
    switch (keyCode) {
    case kPathKeyLeft:
        return {-1, 0};
    case kPathKeyRight:
        return {1, 0};
    case kPathKeyDown:
        return {0, -1};
    case kPathKeyUp:
        return {0, 1};
    default:
        return {0, 0};
    }
}

NSRect arrowMovedRect(const plist::Dict& path, NSPoint d, NSRect drawRect) {
    // The step is made in view units, so its logical size depends on the zoom: with a drawRect 400
    // wide, one unit to the right is 0.25 logical units.
    return view2ImageRect(NSOffsetRect(pathViewRect(path, drawRect), d.x, d.y), drawRect);
}

// ---- Magnifier ----

void magnifierScroll(MagnifierState& m, int& hidePath, float deltaY, NSPoint pointer, NSRect viewBounds) {
    // The scale is negative, so a positive deltaY lowers the fraction and magnifies more: 50 takes
    // 0.5 to 0.4, a rectangle of 40 × 40 logical units.
    m.fraction += deltaY / kMagnifierWheelScale;
    if (m.fraction > kMagnifierMinFraction && m.fraction < kMagnifierMaxFraction) {
        // Only the step that switches the magnifier on centres it on the pointer. Later steps
        // resize it about its present centre, wherever the pointer is.
        if (!hidePath) {
            hidePath = 1;
            if (rectIsEmpty(m.rect)) m.rect = logicalRectlocalSize(m.fraction);
            m.rect = NSMoveRect(m.rect, NSMapPt(pointer, viewBounds, LogicalRect));
        }
        NSRect sized = logicalRectlocalSize(m.fraction);
        m.rect = NSMoveRect(sized, NSRectCenter(m.rect));
    } else if (m.fraction > kMagnifierMaxFraction) {
        m.fraction = kMagnifierMaxFraction;
        hidePath = 0;
    } else if (m.fraction < kMagnifierMinFraction) {
        // At the lower limit the magnifier stays on and its rectangle keeps the last size; only
        // the upper limit switches it off.
        m.fraction = kMagnifierMinFraction;
    }
}

bool inMagnifierCloseBox(NSPoint p, NSRect viewRect) {
    // With y upward the top edge is the maximum: a view of (0, 0, 200, 100) has its box at (0, 84,
    // 16, 16).
    NSRect box = NSMakeRect(NSMinX(viewRect), NSMaxY(viewRect) - kMagnifierCloseBox, kMagnifierCloseBox,
                            kMagnifierCloseBox);
    return NSPointInRect(p, box);
}

NSRect magnifierDrag(NSRect start, NSPoint press, NSPoint pointer, NSSize imageSize) {
    if (imageSize.width <= 0 || imageSize.height <= 0) return start;
    // Press minus pointer, so the image follows the hand: dragging 20 to the right on an image 400
    // wide moves the rectangle 5 units left. The offset is the whole way from the press, so start
    // must be the rectangle saved at the press, not the last result.
    NSPoint d = minusPt(press, pointer);
    NSRect r = NSOffsetRect(start, d.x * 100 / imageSize.width, d.y * 100 / imageSize.height);
    return NSPutInRectInRect(LogicalRect, r);
}

NSRect magnifierSourceRect(NSRect magnification, const PathViewFrames& f) {
    NSRect m = NSPutInRectInRect(LogicalRect, magnification);
    NSRect src = NSMapRect(m, LogicalRect, f.imageRect);
    // Without a fitted image there is no ratio to widen by, and the divisions below would be by
    // zero.
    if (rectIsEmpty(f.drawRect)) return src;
    // The view is wider or higher than the fitted image: show more of the image, not a stretched one.
    float extraW = (f.viewRect.size.width - f.drawRect.size.width) * src.size.width / f.drawRect.size.width;
    float extraH =
        (f.viewRect.size.height - f.drawRect.size.height) * src.size.height / f.drawRect.size.height;
    // Negative insets grow the rectangle equally on both sides, possibly past the image's border.
    // A 100 × 100 image in a 300 × 200 view is drawn 200 × 200; a source of 50 × 50 gets extraW 25
    // and extraH 0, making 75 × 50, the view's proportions.
    return NSInsetRect(src, -extraW / 2, -extraH / 2);
}

} // namespace q7n::stampkinds
