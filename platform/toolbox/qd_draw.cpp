// The drawing calls of the current port: shapes, lines, polygons, clipping, and the recording
// of polygons (OpenPoly) and region outlines (OpenRgn).
//
// Pen rules: a frame lies inside its shape, as thick as the pen; a line paints the pen rectangle
// (hanging below and right of the pen location) at every point of its path. Frames, paints, lines
// and text only draw while the pen is visible; erase, fill and invert always draw.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_raster_impl.h"

using namespace q7n::qd;

namespace {

// Draws rectangles, ovals, arcs, polygons, regions and lines in the current port. Most calls build
// a Shape and pass it to one of the small frame, paint, erase, invert or fill helpers, which pick
// the pixel source and call drawShape. Line, LineTo and FramePoly share lineTo, which also feeds
// an open polygon or region outline. The recording state lives in the port: opening a recording
// stores a handle there and hides the pen, and closing it clears the handle and shows the pen
// again.
Rect insetOf(const Rect& r, int dh, int dv) {
    Rect in = r;
    // InsetRect takes 16-bit amounts, so larger ones are held at the limit instead of wrapping to
    // the other sign.
    InsetRect(&in, short(std::clamp(dh, -32767, 32767)), short(std::clamp(dv, -32767, 32767)));
    return in;
}

std::vector<q7n::rgn::Edge> rectOutline(const Rect& r) {
    if (EmptyRect(&r)) return {};
    // Point takes v before h. The four edges run clockwise from the top left and close the ring.
    Point tl{r.top, r.left}, tr{r.top, r.right}, br{r.bottom, r.right}, bl{r.bottom, r.left};
    return {{tl, tr}, {tr, br}, {br, bl}, {bl, tl}};
}

// Edges are recorded before the pen is tested, because OpenRgn hides the pen and the outline must
// still be collected.
void frameShape(const Shape& outer, const Shape& inner, std::vector<q7n::rgn::Edge> outline) {
    GrafPtr port = currentPort();
    if (!port) return;
    recordEdges(port, outline);
    if (penVisible(port)) drawShape(port, differenceShape(outer, inner), penSource(port));
}

void paintShape(const Shape& s) {
    GrafPtr port = currentPort();
    if (port && penVisible(port)) drawShape(port, s, penSource(port));
}
void eraseShape(const Shape& s) {
    GrafPtr port = currentPort();
    if (port) drawShape(port, s, backSource(port));
}
void invertShape(const Shape& s) {
    GrafPtr port = currentPort();
    if (port) drawShape(port, s, invertSource());
}
void fillShape(const Shape& s, const Pattern* pat) {
    GrafPtr port = currentPort();
    if (port && pat) drawShape(port, s, patternSource(*pat));
}
void fillCShape(const Shape& s, PixPatHandle pp) {
    GrafPtr port = currentPort();
    // The handle's master pointer is tested as well, since a handle can be valid while its block
    // is empty.
    if (port && pp && *pp) drawShape(port, s, pixPatSource(pp));
}

// Bytes ahead of the first point. A polygon of exactly this size has no points, which is how
// OpenPoly creates it.
constexpr long kPolyHeader = long(offsetof(MacPolygon, polyPoints));

// The points of a polygon, bounded by its handle's real size. Points are copied byte-wise, as
// the record's point array is declared with one element.
std::vector<Point> polyPoints(PolyHandle poly) {
    std::vector<Point> pts;
    if (!poly || !*poly) return pts;
    Size have = GetHandleSize(reinterpret_cast<Handle>(poly));
    // The smaller of the recorded and the real size wins, so a wrong polySize can't make the copy
    // read past the block.
    long size = std::min<long>((**poly).polySize, have);
    // Division drops a partial point: 10 bytes after the header make two points of 4 bytes. A size
    // below the header gives no points.
    long n = (size - kPolyHeader) / long(sizeof(Point));
    if (n <= 0) return pts;
    pts.resize(std::size_t(n));
    std::memcpy(pts.data(), reinterpret_cast<const char*>(*poly) + kPolyHeader, pts.size() * sizeof(Point));
    return pts;
}

// Replaces the whole point list and recomputes the box. If the list is too long or the handle
// can't be resized, the polygon keeps its old points, size and box.
void setPolyPoints(PolyHandle poly, const std::vector<Point>& pts) {
    long size = kPolyHeader + long(pts.size() * sizeof(Point));
    if (size > 32767) return; // the size field is 16 bits: the polygon keeps its points
    // Resizing may move the block, so *poly is read afresh after this call and no pointer into it
    // is held across it.
    SetHandleSize(reinterpret_cast<Handle>(poly), size);
    if (MemError() != noErr) return;
    (**poly).polySize = short(size);
    Rect bb{0, 0, 0, 0};
    // The box starts from the first point; starting from zero would stretch it to the origin. It
    // encloses the points alone, without the pen's thickness.
    if (!pts.empty()) bb = Rect{pts[0].v, pts[0].h, pts[0].v, pts[0].h};
    for (const Point& p : pts) {
        bb.top = std::min(bb.top, p.v);
        bb.left = std::min(bb.left, p.h);
        bb.bottom = std::max(bb.bottom, p.v);
        bb.right = std::max(bb.right, p.h);
    }
    if (!pts.empty())
        std::memcpy(reinterpret_cast<char*>(*poly) + kPolyHeader, pts.data(), pts.size() * sizeof(Point));
    (**poly).polyBBox = bb;
}

void recordPolyLine(GrafPtr port, Point from, Point to) {
    auto poly = reinterpret_cast<PolyHandle>(port->polySave);
    std::vector<Point> pts = polyPoints(poly);
    // The start is added only when it differs from the last recorded point, so two joined lines
    // store three points, not four. After a pen move the new start is added, which joins the gap
    // with an edge.
    if (pts.empty() || !EqualPt(pts.back(), from)) pts.push_back(from);
    pts.push_back(to);
    setPolyPoints(poly, pts);
}

// The one path for lines: it records into an open polygon, then offers the edge to the region
// outline, and draws only if the pen is visible. The pen location advances even when nothing is
// drawn.
void lineTo(Point to) {
    GrafPtr port = currentPort();
    if (!port) return;
    Point from = port->pnLoc;
    if (port->polySave) recordPolyLine(port, from, to);
    recordEdges(port, {q7n::rgn::Edge{from, to}});
    if (penVisible(port))
        drawShape(port, lineShape(from, to, port->pnSize, drawWindow(port)), penSource(port));
    port->pnLoc = to;
}

// Holds a sum at the 16-bit limits: 32760 + 10 gives 32767 instead of wrapping to a negative
// coordinate.
short clampShort(int x) {
    return short(std::clamp(x, -32768, 32767));
}

} // namespace

// Rectangles.
void FrameRect(const Rect* r) {
    if (!r) return;
    GrafPtr port = currentPort();
    if (!port) return;
    // The inner rectangle is smaller by the pen's width and height on each side; frameShape draws
    // what lies between the two.
    frameShape(rectShape(*r), rectShape(insetOf(*r, port->pnSize.h, port->pnSize.v)), rectOutline(*r));
}
void PaintRect(const Rect* r) {
    if (r) paintShape(rectShape(*r));
}
void EraseRect(const Rect* r) {
    if (r) eraseShape(rectShape(*r));
}
void InvertRect(const Rect* r) {
    if (r) invertShape(rectShape(*r));
}
void FillRect(const Rect* r, const Pattern* pat) {
    if (r) fillShape(rectShape(*r), pat);
}
void FillCRect(const Rect* r, PixPatHandle pp) {
    if (r) fillCShape(rectShape(*r), pp);
}

// Ovals.
void FrameOval(const Rect* r) {
    if (!r) return;
    GrafPtr port = currentPort();
    if (!port) return;
    Shape outer = ovalShape(*r);
    // The oval's outline is traced only while a region is being recorded; otherwise frameShape
    // gets an empty list.
    frameShape(outer, ovalShape(insetOf(*r, port->pnSize.h, port->pnSize.v)),
               recordingRegion(port) ? shapeOutline(outer) : std::vector<q7n::rgn::Edge>{});
}
void PaintOval(const Rect* r) {
    if (r) paintShape(ovalShape(*r));
}
void EraseOval(const Rect* r) {
    if (r) eraseShape(ovalShape(*r));
}
void InvertOval(const Rect* r) {
    if (r) invertShape(ovalShape(*r));
}
void FillOval(const Rect* r, const Pattern* pat) {
    if (r) fillShape(ovalShape(*r), pat);
}
void FillCOval(const Rect* r, PixPatHandle pp) {
    if (r) fillCShape(ovalShape(*r), pp);
}

// Rounded rectangles.
void FrameRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    if (!r) return;
    GrafPtr port = currentPort();
    if (!port) return;
    int pw = port->pnSize.h, ph = port->pnSize.v;
    Shape outer = roundRectShape(*r, ovalWidth, ovalHeight);
    // The corner ovals lose the pen on both sides: a 20 wide oval with a pen of 2 becomes 16, so
    // its radius drops from 10 to 8 and the frame keeps its thickness around the corner.
    Shape inner = roundRectShape(insetOf(*r, pw, ph), ovalWidth - 2 * pw, ovalHeight - 2 * ph);
    frameShape(outer, inner, recordingRegion(port) ? shapeOutline(outer) : std::vector<q7n::rgn::Edge>{});
}
void PaintRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    if (r) paintShape(roundRectShape(*r, ovalWidth, ovalHeight));
}
void EraseRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    if (r) eraseShape(roundRectShape(*r, ovalWidth, ovalHeight));
}
void InvertRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    if (r) invertShape(roundRectShape(*r, ovalWidth, ovalHeight));
}
void FillRoundRect(const Rect* r, short ovalWidth, short ovalHeight, const Pattern* pat) {
    if (r) fillShape(roundRectShape(*r, ovalWidth, ovalHeight), pat);
}
void FillCRoundRect(const Rect* r, short ovalWidth, short ovalHeight, PixPatHandle pp) {
    if (r) fillCShape(roundRectShape(*r, ovalWidth, ovalHeight), pp);
}

// Arcs. An arc's frame is not part of a recorded region outline.
void FrameArc(const Rect* r, short startAngle, short arcAngle) {
    if (!r) return;
    GrafPtr port = currentPort();
    // With no outline to record, a hidden pen leaves nothing to do, so frameShape isn't used here.
    if (!port || !penVisible(port)) return;
    // The ring is made first and then cut to the wedge, so only the curved part is framed and not
    // the two straight sides.
    Shape ring = differenceShape(ovalShape(*r), ovalShape(insetOf(*r, port->pnSize.h, port->pnSize.v)));
    drawShape(port, wedgeShape(ring, *r, startAngle, arcAngle), penSource(port));
}
void PaintArc(const Rect* r, short startAngle, short arcAngle) {
    if (r) paintShape(wedgeShape(ovalShape(*r), *r, startAngle, arcAngle));
}
void EraseArc(const Rect* r, short startAngle, short arcAngle) {
    if (r) eraseShape(wedgeShape(ovalShape(*r), *r, startAngle, arcAngle));
}
void InvertArc(const Rect* r, short startAngle, short arcAngle) {
    if (r) invertShape(wedgeShape(ovalShape(*r), *r, startAngle, arcAngle));
}
void FillArc(const Rect* r, short startAngle, short arcAngle, const Pattern* pat) {
    if (r) fillShape(wedgeShape(ovalShape(*r), *r, startAngle, arcAngle), pat);
}
void FillCArc(const Rect* r, short startAngle, short arcAngle, PixPatHandle pp) {
    if (r) fillCShape(wedgeShape(ovalShape(*r), *r, startAngle, arcAngle), pp);
}

// Polygons.
void FramePoly(PolyHandle poly) {
    GrafPtr port = currentPort();
    if (!port) return;
    std::vector<Point> pts = polyPoints(poly);
    if (pts.empty()) return;
    // Framing walks the points with the pen; it ends at the last point as LineTo would.
    Point saved = port->pnLoc;
    port->pnLoc = pts[0];
    // No closing edge is added: the figure closes only if its last point repeats the first. Going
    // through lineTo also feeds a region or polygon that is being recorded.
    for (std::size_t i = 1; i < pts.size(); ++i) lineTo(pts[i]);
    // Each lineTo moved pnLoc, so the caller's pen location is put back.
    port->pnLoc = saved;
}
void PaintPoly(PolyHandle poly) {
    paintShape(polygonShape(polyPoints(poly)));
}
void ErasePoly(PolyHandle poly) {
    eraseShape(polygonShape(polyPoints(poly)));
}
void InvertPoly(PolyHandle poly) {
    invertShape(polygonShape(polyPoints(poly)));
}
void FillPoly(PolyHandle poly, const Pattern* pat) {
    fillShape(polygonShape(polyPoints(poly)), pat);
}
void FillCPoly(PolyHandle poly, PixPatHandle pp) {
    fillCShape(polygonShape(polyPoints(poly)), pp);
}

// The caller owns the returned handle and frees it with KillPoly; the port only borrows it until
// ClosePoly. Without a current port the polygon is still created, but nothing is recorded into it.
PolyHandle OpenPoly() {
    GrafPtr port = currentPort();
    auto poly = reinterpret_cast<PolyHandle>(NewHandleClear(kPolyHeader));
    if (!poly) return nullptr;
    (**poly).polySize = short(kPolyHeader);
    if (port) {
        port->polySave = reinterpret_cast<Handle>(poly);
        // Lines drawn from here on are collected without appearing.
        HidePen();
    }
    return poly;
}

// The polygon needs no finishing, as lineTo stores its points and box line by line. Only the
// port's link is cut and the HidePen of OpenPoly balanced.
void ClosePoly() {
    GrafPtr port = currentPort();
    if (!port || !port->polySave) return;
    port->polySave = nullptr;
    ShowPen();
}

void KillPoly(PolyHandle poly) {
    if (!poly) return;
    GrafPtr port = currentPort();
    // Killing the polygon still being recorded must end the recording first, or the next line
    // would write through a disposed handle.
    if (port && port->polySave == reinterpret_cast<Handle>(poly)) {
        port->polySave = nullptr;
        ShowPen();
    }
    DisposeHandle(reinterpret_cast<Handle>(poly));
}

void OffsetPoly(PolyHandle poly, short dh, short dv) {
    std::vector<Point> pts = polyPoints(poly);
    if (pts.empty()) {
        // A polygon without points has only its box to move.
        if (poly && *poly) OffsetRect(&(**poly).polyBBox, dh, dv);
        return;
    }
    for (Point& p : pts) {
        p.h = short(p.h + dh);
        p.v = short(p.v + dv);
    }
    // Writing the points back also recomputes the box, so it isn't offset separately.
    setPolyPoints(poly, pts);
}

void MapPoly(PolyHandle poly, const Rect* srcRect, const Rect* dstRect) {
    std::vector<Point> pts = polyPoints(poly);
    if (pts.empty() || !srcRect || !dstRect) return;
    // Each point keeps its relative place: from a source 0 to 10 wide to a destination 0 to 20
    // wide, h = 5 becomes 10.
    for (Point& p : pts) MapPt(&p, srcRect, dstRect);
    setPolyPoints(poly, pts);
}

// Regions.
void FrameRgn(RgnHandle rgn) {
    GrafPtr port = currentPort();
    if (!port || !rgn) return;
    if (recordingRegion(port)) {
        Rect b{};
        GetRegionBounds(rgn, &b);
        // The outline is taken over the region's own bounds, not the drawing window, so parts that
        // can't be seen now are recorded too.
        recordEdges(port, shapeOutline(regionShape(rgn, toIRect(b))));
    }
    if (penVisible(port))
        drawShape(port, regionFrameShape(rgn, port->pnSize.h, port->pnSize.v, drawWindow(port)),
                  penSource(port));
}
void PaintRgn(RgnHandle rgn) {
    GrafPtr port = currentPort();
    // Limiting the shape to the drawing window spares the work for rows and columns that couldn't
    // show.
    if (port && rgn) paintShape(regionShape(rgn, drawWindow(port)));
}
void EraseRgn(RgnHandle rgn) {
    GrafPtr port = currentPort();
    if (port && rgn) eraseShape(regionShape(rgn, drawWindow(port)));
}
void InvertRgn(RgnHandle rgn) {
    GrafPtr port = currentPort();
    if (port && rgn) invertShape(regionShape(rgn, drawWindow(port)));
}
void FillRgn(RgnHandle rgn, const Pattern* pat) {
    GrafPtr port = currentPort();
    if (port && rgn) fillShape(regionShape(rgn, drawWindow(port)), pat);
}
void FillCRgn(RgnHandle rgn, PixPatHandle pp) {
    GrafPtr port = currentPort();
    if (port && rgn) fillCShape(regionShape(rgn, drawWindow(port)), pp);
}

void OpenRgn() {
    GrafPtr port = currentPort();
    if (!port) return;
    // Opening again throws the earlier outline away but doesn't hide the pen a second time, so the
    // single ShowPen in CloseRgn still balances.
    if (port->rgnSave)
        DisposeHandle(port->rgnSave);
    else
        HidePen();
    port->rgnSave = NewHandle(0);
}

void CloseRgn(RgnHandle dstRgn) {
    GrafPtr port = currentPort();
    if (!port || !port->rgnSave) return;
    Handle h = port->rgnSave;
    // Recording ends before the region is built. The edges are copied out of the handle first,
    // since it is disposed of right after.
    port->rgnSave = nullptr;
    std::vector<q7n::rgn::Edge> edges(std::size_t(GetHandleSize(h)) / sizeof(q7n::rgn::Edge));
    if (!edges.empty()) std::memcpy(edges.data(), *h, edges.size() * sizeof(q7n::rgn::Edge));
    DisposeHandle(h);
    ShowPen();
    // With a null dstRgn the outline is dropped, yet the recording is closed and the pen restored.
    if (dstRgn) q7n::rgn::setFromOutline(dstRgn, edges);
}

// Clipping.
void ClipRect(const Rect* r) {
    GrafPtr port = currentPort();
    // Changes the contents of the port's own clip region; the handle in the port stays the same.
    if (port && r && port->clipRgn) RectRgn(port->clipRgn, r);
}
void GetClip(RgnHandle rgn) {
    GrafPtr port = currentPort();
    if (port && rgn && port->clipRgn) CopyRgn(port->clipRgn, rgn);
}
void SetClip(RgnHandle rgn) {
    GrafPtr port = currentPort();
    // The shape is copied, so the caller keeps ownership of rgn and may change or dispose of it
    // afterwards.
    if (port && rgn && port->clipRgn) CopyRgn(rgn, port->clipRgn);
}

// Lines.
void Move(short dh, short dv) {
    GrafPtr port = currentPort();
    if (!port) return;
    // Moves the pen without drawing or recording anything.
    port->pnLoc.h = short(port->pnLoc.h + dh);
    port->pnLoc.v = short(port->pnLoc.v + dv);
}
void MoveTo(short h, short v) {
    GrafPtr port = currentPort();
    if (port) port->pnLoc = Point{v, h};
}
void Line(short dh, short dv) {
    GrafPtr port = currentPort();
    // The offset is added to the current location in int and then clamped, vertical part first as
    // Point expects.
    if (port) lineTo(Point{clampShort(port->pnLoc.v + dv), clampShort(port->pnLoc.h + dh)});
}
void LineTo(short h, short v) {
    lineTo(Point{v, h});
}
