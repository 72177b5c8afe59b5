// The aliased rasteriser: shapes as rows of runs, clipping, and the transfer modes that put a
// pattern or pixel pattern into 1-, 16- and 32-bit pixel maps.
//
// Invariants: runs handed to the pixel writer always lie inside the pixel map's bounds (the
// drawing window is cut to them before anything else), so a shape given any coordinates can
// never write outside the pixel memory.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_raster_impl.h"

namespace q7n::qd {

// Widens the coordinates to int, so later sums such as a pen size added to an edge, or right minus
// left, are not squeezed into the range of a short.
IRect toIRect(const Rect& r) {
    return IRect{r.top, r.left, r.bottom, r.right};
}

IRect sect(const IRect& a, const IRect& b) {
    IRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
            std::min(a.right, b.right)};
    // Rectangles that miss each other give the all-zero rectangle rather than one with crossed
    // edges, so a later width or height is zero and not negative.
    if (r.empty()) return IRect{};
    return r;
}

Runs intersectRuns(const Runs& a, const Runs& b) {
    Runs out;
    intersectRunsInto(a, b, out);
    return out;
}

// Walks both rows at once and keeps the overlap of the current pair. Both inputs must be sorted
// and free of overlaps, and out must be neither of them, since it is cleared first. For example
// [0,10) against [2,4) and [6,12) gives [2,4) and [6,10).
void intersectRunsInto(const Runs& a, const Runs& b, Runs& out) {
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int h0 = std::max(a[i].h0, b[j].h0);
        int h1 = std::min(a[i].h1, b[j].h1);
        if (h0 < h1) out.push_back(Run{h0, h1});
        // The run that ends first can meet nothing further in the other row, so that one is
        // passed. The longer run stays, as it may overlap the next one too.
        if (a[i].h1 < b[j].h1)
            ++i;
        else
            ++j;
    }
}

// Returns the parts of a that b does not cover; both must be sorted. With a = [0,10) and b =
// [2,4), [8,12), h goes 0, 4, 12 and the result is [0,2), [4,8).
Runs subtractRuns(const Runs& a, const Runs& b) {
    Runs out;
    std::size_t j = 0;
    for (Run r : a) {
        int h = r.h0;
        while (j < b.size() && b[j].h1 <= h) ++j;
        // The scan uses its own index because one run of b can reach over several runs of a.
        // Moving j here would lose that run for the next r.
        std::size_t k = j;
        while (k < b.size() && b[k].h0 < r.h1) {
            if (b[k].h0 > h) out.push_back(Run{h, b[k].h0});
            // h is the first column not yet dealt with. Taking the larger value keeps it from
            // stepping back if a run of b ends inside an earlier one.
            h = std::max(h, b[k].h1);
            ++k;
        }
        if (h < r.h1) out.push_back(Run{h, r.h1});
    }
    return out;
}

namespace {

// Sorts runs and merges the ones that overlap or touch.
void normalise(Runs& runs) {
    // Nothing to merge, and the guard is needed for an empty list, which the resize at the end
    // would otherwise grow to one run.
    if (runs.size() < 2) return;
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.h0 < b.h0; });
    // w is the last finished run. It stays behind i, so merging in place overwrites only runs
    // already read.
    std::size_t w = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].h0 <= runs[w].h1)
            runs[w].h1 = std::max(runs[w].h1, runs[i].h1);
        else
            runs[++w] = runs[i];
    }
    runs.resize(w + 1);
}

// Left inset of row i of an oval w wide and h high: the row's pixels are [inset, w - inset).
// Measured at the row's centre, rounded alike on both sides, so ovals are symmetric.
int ovalInset(int w, int h, int i) {
    // In a 4 by 4 oval, row 0 has y = -1.5 and t = 0.4375, so half is about 1.32 and the inset
    // rounds to 1: pixels [1,3). Row 1 has a half of about 1.94 and an inset of 0: the full [0,4).
    double y = (i + 0.5) - h / 2.0;
    double t = 1.0 - (2.0 * y / h) * (2.0 * y / h);
    // A row outside the curve gets half the width rounded up, so twice the inset is at least w and
    // the callers drop the row. It also keeps a negative number from the square root.
    if (t <= 0.0) return (w + 1) / 2;
    double half = (w / 2.0) * std::sqrt(t);
    return int(std::lround(w / 2.0 - half));
}

// Rows precomputed for a window: rows[v - top].
struct RowTable {
    int top = 0;
    std::vector<Runs> rows;
};

// The lambda shares ownership of the table, so copies of the shape use the same rows and the table
// lives as long as the last copy. Rows outside the table add nothing.
Shape fromTable(std::shared_ptr<RowTable> t, IRect box) {
    return Shape{box, [t](int v, Runs& out) {
                     int i = v - t->top;
                     if (i < 0 || i >= int(t->rows.size())) return;
                     const Runs& r = t->rows[std::size_t(i)];
                     out.insert(out.end(), r.begin(), r.end());
                 }};
}

// Appends the region's runs on row v to out.
void appendRegionRow(rgn::RowCursor& c, int v, Runs& out) {
    // The cursor takes a short, so a row beyond its range would wrap round to a different row when
    // cast.
    if (v < -32768 || v > 32767) return;
    for (const rgn::Span& s : c.row(short(v))) out.push_back(Run{s.h0, s.h1});
}

Runs regionRow(rgn::RowCursor& c, int v) {
    Runs out;
    appendRegionRow(c, v, out);
    return out;
}

} // namespace

Shape emptyShape() {
    // The row function does nothing but exists, so callers may ask an empty shape for a row
    // without a test.
    return Shape{IRect{}, [](int, Runs&) {}};
}

Shape rectShape(const Rect& r) {
    IRect box = toIRect(r);
    if (box.empty()) return emptyShape();
    // The final true sets the rect flag, a promise that every row of the box is one run of its
    // full width. drawShape relies on it to skip the row function. The function itself ignores v,
    // so callers must keep to the box's rows.
    return Shape{box, [box](int, Runs& out) { out.push_back(Run{box.left, box.right}); }, true};
}

Shape ovalShape(const Rect& r) {
    IRect box = toIRect(r);
    if (box.empty()) return emptyShape();
    int w = box.right - box.left, h = box.bottom - box.top;
    return Shape{box, [box, w, h](int v, Runs& out) {
                     int inset = ovalInset(w, h, v - box.top);
                     // A row whose insets meet in the middle holds no pixels and must not become
                     // an empty or reversed run.
                     if (2 * inset < w) out.push_back(Run{box.left + inset, box.right - inset});
                 }};
}

// Puts a quarter of an ovalWidth by ovalHeight oval in each corner and leaves the rows between
// them at full width. Oval sizes are clamped to the rectangle, so oversized corners give a plain
// oval; a zero size in either direction gives a rectangle.
Shape roundRectShape(const Rect& r, int ovalWidth, int ovalHeight) {
    IRect box = toIRect(r);
    if (box.empty()) return emptyShape();
    int w = box.right - box.left, h = box.bottom - box.top;
    int ow = std::clamp(ovalWidth, 0, w), oh = std::clamp(ovalHeight, 0, h);
    if (ow == 0 || oh == 0) return rectShape(r);
    return Shape{box, [box, w, ow, oh](int v, Runs& out) {
                     // Rows near the bottom are counted upwards from the last row, and the oval's
                     // symmetry lets the same inset serve. With a 4 by 4 corner oval, the first
                     // and last rows are inset by 1 and the others by 0.
                     int fromTop = v - box.top, fromBottom = box.bottom - 1 - v;
                     int inset = 0;
                     if (fromTop < oh / 2)
                         inset = ovalInset(ow, oh, fromTop);
                     else if (fromBottom < oh / 2)
                         inset = ovalInset(ow, oh, fromBottom);
                     if (2 * inset < w) out.push_back(Run{box.left + inset, box.right - inset});
                 }};
}

// Keeps the pixels of s whose centres lie within the arc. Angles are measured in r, which need not
// be the box of s. Each pixel of a row is tested, because an arc wider than a half turn can split
// one run into two.
Shape wedgeShape(Shape s, const Rect& r, int startAngle, int arcAngle) {
    if (arcAngle == 0) return emptyShape();
    // A backward arc becomes the same arc swept forwards: start 90 with arc -30 turns into start
    // 60 with arc 30.
    if (arcAngle < 0) {
        startAngle += arcAngle;
        arcAngle = -arcAngle;
    }
    if (arcAngle >= 360) return s;
    startAngle %= 360;
    // The remainder keeps the sign of its left side, so -30 stays -30 until this makes it 330.
    if (startAngle < 0) startAngle += 360;
    IRect box = toIRect(r);
    double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    // Half sizes are held to at least 1 so that an empty or one-pixel rectangle does not cause a
    // division by zero.
    double hw = std::max(1.0, (box.right - box.left) / 2.0), hh = std::max(1.0, (box.bottom - box.top) / 2.0);
    auto inside = [=](int h, int v) {
        // Angles in the rectangle's own proportions: 0 up, clockwise.
        double dx = (h + 0.5 - cx) / hw, dy = (v + 0.5 - cy) / hh;
        // A pixel straight to the right has dx > 0 and dy = 0, which gives 90. Since atan2 returns
        // -180 to 180 and startAngle is 0 to 359, adding 720 keeps the fmod argument positive.
        double a = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
        double rel = std::fmod(a - startAngle + 720.0, 360.0);
        // The end angle is left out, so two wedges that meet at an angle do not both claim a
        // pixel. With start 45 and arc 90, the pixel at 90 has rel = 45 and is inside.
        return rel < arcAngle;
    };
    auto base = std::move(s);
    return Shape{base.box, [base, inside](int v, Runs& out) {
                     Runs in;
                     base.row(v, in);
                     for (Run run : in) {
                         int start = -1;
                         for (int h = run.h0; h < run.h1; ++h) {
                             bool on = inside(h, v);
                             if (on && start < 0) start = h;
                             if (!on && start >= 0) {
                                 out.push_back(Run{start, h});
                                 start = -1;
                             }
                         }
                         if (start >= 0) out.push_back(Run{start, run.h1});
                     }
                 }};
}

Shape differenceShape(Shape a, Shape b) {
    IRect box = a.box;
    return Shape{box, [a, b](int v, Runs& out) {
                     Runs ra, rb;
                     a.row(v, ra);
                     // Row functions need not check v themselves: a rectangle's gives its run for
                     // any row. Without this test b would also cut away the columns above and
                     // below its box.
                     if (v >= b.box.top && v < b.box.bottom) b.row(v, rb);
                     Runs d = subtractRuns(ra, rb);
                     out.insert(out.end(), d.begin(), d.end());
                 }};
}

// Fills by the even-odd rule: each row collects where the edges cross its top line, sorts the
// crossings and fills between pairs. The outline closes itself by joining the last point to the
// first.
Shape polygonShape(const std::vector<Point>& pts) {
    if (pts.size() < 3) return emptyShape();
    struct PEdge {
        // 64-bit fields, because the product of two coordinate differences can reach about 65535
        // squared, which does not fit in 32 bits.
        long long x0, y0, x1, y1;
    };
    auto edges = std::make_shared<std::vector<PEdge>>();
    IRect box{pts[0].v, pts[0].h, pts[0].v, pts[0].h};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        Point a = pts[i], b = pts[(i + 1) % pts.size()];
        box.top = std::min<int>(box.top, a.v);
        box.bottom = std::max<int>(box.bottom, a.v);
        box.left = std::min<int>(box.left, a.h);
        box.right = std::max<int>(box.right, a.h);
        // Level edges are left out: they cross no row between their ends, and they would make the
        // divisor below zero.
        if (a.v != b.v) edges->push_back(PEdge{a.h, a.v, b.h, b.v});
    }
    if (box.empty()) return emptyShape();
    return Shape{box, [edges](int v, Runs& out) {
                     std::vector<long long> xs;
                     for (const PEdge& e : *edges) {
                         long long y0 = std::min(e.y0, e.y1), y1 = std::max(e.y0, e.y1);
                         // The upper end counts and the lower end does not, so a corner where one
                         // edge ends and the next goes on is crossed once. This keeps the number
                         // of crossings even, as the pairing needs.
                         if (v < y0 || v >= y1) continue;
                         // The first pixel column whose corner lies at or right of the crossing.
                         long long num = e.x0 * (e.y1 - e.y0) + (v - e.y0) * (e.x1 - e.x0);
                         long long den = e.y1 - e.y0;
                         if (den < 0) {
                             num = -num;
                             den = -den;
                         }
                         long long q = num / den;
                         // Rounds up. Division truncates towards zero, which is already upward for
                         // negative values, so only positive ones need the step: 3/2 gives 1 and
                         // becomes 2, while -3/2 stays -1.
                         if (num % den != 0 && num > 0) ++q;
                         xs.push_back(q);
                     }
                     std::sort(xs.begin(), xs.end());
                     Runs row;
                     for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
                         if (xs[i] < xs[i + 1]) row.push_back(Run{int(xs[i]), int(xs[i + 1])});
                     // Neighbouring pairs can touch, such as [1,4) and [4,6), and are joined here
                     // so that each row has separate runs.
                     normalise(row);
                     out.insert(out.end(), row.begin(), row.end());
                 }};
}

Shape regionShape(RgnHandle rgn, const IRect& window) {
    if (!rgn) return emptyShape();
    Rect b{};
    GetRegionBounds(rgn, &b);
    IRect box = sect(toIRect(b), window);
    if (box.empty()) return emptyShape();
    // The rows are read as they are asked for (in order when drawn), from the region as it was
    // when the shape was made, without a table of rows made and freed on every call.
    auto c = std::make_shared<rgn::RowCursor>(rgn);
    // The cursor is shared by every copy of the shape, so the copies also share its reading
    // position.
    return Shape{box, [c, box](int v, Runs& out) {
                     if (v < box.top || v >= box.bottom) return;
                     appendRegionRow(*c, v, out);
                 }};
}

// Builds the frame as the region minus its inset, row by row. A row of the inset is the
// intersection of the rows from v - dv to v + dv, each shortened by dh at both ends. A solid row
// [0,10) with dh = 1 has the inset [1,9), leaving [0,1) and [9,10).
Shape regionFrameShape(RgnHandle rgn, int dh, int dv, const IRect& window) {
    if (!rgn) return emptyShape();
    dh = std::max(dh, 0);
    dv = std::max(dv, 0);
    Rect b{};
    GetRegionBounds(rgn, &b);
    IRect box = sect(toIRect(b), window);
    if (box.empty()) return emptyShape();
    // The inset of a row needs the rows dv above and below it.
    IRect wide = sect(toIRect(b), IRect{box.top - dv, box.left, box.bottom + dv, box.right});
    std::vector<Runs> rows;
    rgn::RowCursor c(rgn);
    for (int v = wide.top; v < wide.bottom; ++v) rows.push_back(regionRow(c, v));
    auto rowAt = [&](int v) -> Runs {
        // Rows outside the region count as empty, which empties the inset near the top and bottom
        // edges, so those rows belong wholly to the frame.
        if (v < wide.top || v >= wide.bottom) return {};
        return rows[std::size_t(v - wide.top)];
    };
    auto t = std::make_shared<RowTable>();
    t->top = box.top;
    for (int v = box.top; v < box.bottom; ++v) {
        // A pixel stays in the inset region when the pen-sized box around it lies in the region.
        Runs inset;
        bool first = true;
        for (int k = v - dv; k <= v + dv; ++k) {
            Runs shrunk;
            for (Run r : rowAt(k))
                if (r.h0 + dh < r.h1 - dh) shrunk.push_back(Run{r.h0 + dh, r.h1 - dh});
            // The first row is taken as it is, because intersecting with the empty starting list
            // would always give nothing.
            inset = first ? shrunk : intersectRuns(inset, shrunk);
            first = false;
            // Further intersections can only shrink the inset, so an empty one is final.
            if (inset.empty()) break;
        }
        t->rows.push_back(subtractRuns(rowAt(v), inset));
    }
    return fromTable(t, box);
}

// Sweeps a pen that hangs right and down from each point of the line. The table holds only the
// rows inside window, so a long line costs memory only for what can be seen, though the walk still
// visits all its points.
Shape lineShape(Point from, Point to, Point pen, const IRect& window) {
    int pw = pen.h, ph = pen.v;
    if (pw <= 0 || ph <= 0) return emptyShape();
    IRect box{std::min<int>(from.v, to.v), std::min<int>(from.h, to.h), std::max<int>(from.v, to.v) + ph,
              std::max<int>(from.h, to.h) + pw};
    box = sect(box, window);
    if (box.empty()) return emptyShape();
    // A dot, or a line along a row or a column: the pen's sweep is the whole box.
    if (from.h == to.h || from.v == to.v)
        return Shape{box, [box](int, Runs& out) { out.push_back(Run{box.left, box.right}); }, true};
    auto t = std::make_shared<RowTable>();
    t->top = box.top;
    t->rows.resize(std::size_t(box.bottom - box.top));
    auto stamp = [&](int h, int v) {
        // Rows are cut to the box here because they index the table. Columns are left uncut until
        // the walk is over.
        for (int y = std::max(v, box.top); y < std::min(v + ph, box.bottom); ++y)
            t->rows[std::size_t(y - box.top)].push_back(Run{h, h + pw});
    };
    // Bresenham's walk, both ends included.
    int h = from.h, v = from.v;
    int dx = std::abs(to.h - from.h), dy = -std::abs(to.v - from.v);
    int sx = from.h < to.h ? 1 : -1, sy = from.v < to.v ? 1 : -1;
    // From h 0, v 0 to h 3, v 1: dx = 3, dy = -1 and err starts at 2. The points are (0,0), (1,0),
    // (2,1), (3,1) as (h,v), so a one-pixel pen marks [0,2) on the first row and [2,4) on the
    // second.
    int err = dx + dy;
    for (;;) {
        stamp(h, v);
        if (h == to.h && v == to.v) break;
        // Both tests below must use this one value, taken before err changes, so that a single
        // step can move in both directions.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            h += sx;
        }
        if (e2 <= dx) {
            err += dx;
            v += sy;
        }
    }
    for (Runs& r : t->rows) {
        // Stamps overlap and, for a line going left, arrive in reverse order. They must be sorted
        // and merged before the intersection, which expects an ordered row.
        normalise(r);
        r = intersectRuns(r, Runs{Run{box.left, box.right}});
    }
    return fromTable(t, box);
}

// Turns a per-pixel test into runs, asking it once for each column of the row. The test is copied
// into the shape, so whatever it refers to must outlive the shape.
Shape maskShape(const IRect& box, const std::function<bool(int h, int v)>& inside) {
    if (box.empty()) return emptyShape();
    return Shape{box, [box, inside](int v, Runs& out) {
                     int start = -1;
                     for (int h = box.left; h < box.right; ++h) {
                         bool on = inside(h, v);
                         if (on && start < 0) start = h;
                         if (!on && start >= 0) {
                             out.push_back(Run{start, h});
                             start = -1;
                         }
                     }
                     // A run still open at the right edge has no following off pixel to close it.
                     if (start >= 0) out.push_back(Run{start, box.right});
                 }};
}

// A pixel pattern is used only when its patType is not 0; otherwise the port's plain pnPat is
// used. Source keeps the handle, not the pixels.
Source penSource(GrafPtr port) {
    Source s;
    s.mode = port->pnMode;
    if (port->pnPixPat && (**port->pnPixPat).patType != 0) {
        s.kind = Source::kPixPat;
        s.pixPat = port->pnPixPat;
    } else {
        s.pat = port->pnPat;
    }
    return s;
}

// Chooses between bkPixPat and bkPat as penSource does for the pen, but leaves the mode at
// Source's default, so pnMode has no effect on it.
Source backSource(GrafPtr port) {
    Source s;
    if (port->bkPixPat && (**port->bkPixPat).patType != 0) {
        s.kind = Source::kPixPat;
        s.pixPat = port->bkPixPat;
    } else {
        s.pat = port->bkPat;
    }
    return s;
}

Source patternSource(const Pattern& pat) {
    Source s;
    s.pat = pat;
    return s;
}

Source pixPatSource(PixPatHandle pp) {
    Source s;
    if (pp && (**pp).patType != 0) {
        s.kind = Source::kPixPat;
        s.pixPat = pp;
    } else if (pp) {
        // A pixel pattern of type 0 is drawn with its one-bit pattern, in the port's fore and back
        // colours. A null handle leaves the default source.
        s.pat = (**pp).pat1Data;
    }
    return s;
}

Source invertSource() {
    Source s;
    s.kind = Source::kInvert;
    return s;
}

// Keeps the top 8 or 5 bits of each channel. Pure red gives 0xFFFF0000 at depth 32 and 0x7C00 at
// 16.
UInt32 colourPixel(const RGBColor& c, int depth) {
    switch (depth) {
    case 32:
        return 0xFF000000u | (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
    case 16:
        return (UInt32(c.red >> 11) << 10) | (UInt32(c.green >> 11) << 5) | UInt32(c.blue >> 11);
    default:
        // One bit, set for dark colours: the channel sum is compared with 98304, half of full
        // white. Pure red sums to 65535 and gives 1; white gives 0.
        return (unsigned(c.red) + c.green + c.blue) < 3u * 0x8000 ? 1u : 0u;
    }
}

// Returns the part of the port that has pixel memory behind it, or an empty rectangle when the map
// is missing or its depth is not one Target can handle. drawShape draws only inside this result,
// and Target does no bounds checks of its own.
IRect drawWindow(GrafPtr port) {
    if (!port || !port->portPixMap || !*port->portPixMap) return IRect{};
    const PixMap& pm = **port->portPixMap;
    if (!pm.baseAddr || pm.rowBytes <= 0) return IRect{};
    if (pm.pixelSize != 1 && pm.pixelSize != 16 && pm.pixelSize != 32) return IRect{};
    return sect(toIRect(port->portRect), toIRect(pm.bounds));
}

namespace {

// The pixel memory of a port's map.
struct Target {
    UInt8* base;
    SInt32 rowBytes;
    IRect bounds;
    int depth;

    // The row offset is widened before the multiplication, so a large map does not overflow int.
    UInt8* rowPtr(int v) const { return base + std::ptrdiff_t(v - bounds.top) * rowBytes; }
    // Pixels are put together byte by byte, high byte first, so the result does not depend on the
    // host's byte order. row must come from rowPtr, and h must lie inside bounds.
    UInt32 get(const UInt8* row, int h) const {
        int x = h - bounds.left;
        if (depth == 32) {
            const UInt8* p = row + std::ptrdiff_t(x) * 4;
            return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
        }
        if (depth == 16) {
            const UInt8* p = row + std::ptrdiff_t(x) * 2;
            return (UInt32(p[0]) << 8) | p[1];
        }
        // The leftmost pixel is the high bit of its byte: x = 10 is bit 5 of byte 1.
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    }
    void put(UInt8* row, int h, UInt32 px) const {
        int x = h - bounds.left;
        if (depth == 32) {
            UInt8* p = row + std::ptrdiff_t(x) * 4;
            p[0] = UInt8(px >> 24);
            p[1] = UInt8(px >> 16);
            p[2] = UInt8(px >> 8);
            p[3] = UInt8(px);
        } else if (depth == 16) {
            UInt8* p = row + std::ptrdiff_t(x) * 2;
            p[0] = UInt8(px >> 8);
            p[1] = UInt8(px);
        } else {
            UInt8 bit = UInt8(0x80 >> (x & 7));
            // Eight pixels share the byte, so only this pixel's bit is changed.
            row[x >> 3] = UInt8(px ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
        }
    }
};

// Bits that carry colour at a depth: alpha and the spare bit are not colour.
UInt32 colourMask(int depth) {
    return depth == 32 ? 0x00FFFFFFu : depth == 16 ? 0x7FFFu : 1u;
}

// Channel access in the depth's own channel width (8 or 5 bits).
struct Channels {
    int r, g, b;
};
// Handles depths 32 and 16 only; arithmetic returns before the split at depth 1.
Channels split(UInt32 px, int depth) {
    if (depth == 32) return Channels{int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)};
    return Channels{int((px >> 10) & 31), int((px >> 5) & 31), int(px & 31)};
}
UInt32 join(Channels c, int depth) {
    if (depth == 32) return 0xFF000000u | (UInt32(c.r) << 16) | (UInt32(c.g) << 8) | UInt32(c.b);
    return (UInt32(c.r) << 10) | (UInt32(c.g) << 5) | UInt32(c.b);
}

// Everything a transfer mode needs besides the two pixels.
struct ModeContext {
    int depth;
    UInt32 fg, bk, hilite;
    RGBColor op;
};

// Works on each colour channel by itself. op serves as the limit for the pin modes, cut to the
// depth's channel width, and as the weight for blend, at its full 16 bits.
UInt32 arithmetic(short mode, UInt32 s, UInt32 d, const ModeContext& m) {
    if (m.depth == 1) return s;
    int top = m.depth == 32 ? 255 : 31;
    int shift = m.depth == 32 ? 8 : 11;
    Channels cs = split(s, m.depth), cd = split(d, m.depth);
    Channels pin{m.op.red >> shift, m.op.green >> shift, m.op.blue >> shift};
    auto each = [&](auto f) {
        return join(Channels{f(cs.r, cd.r, pin.r, m.op.red), f(cs.g, cd.g, pin.g, m.op.green),
                             f(cs.b, cd.b, pin.b, m.op.blue)},
                    m.depth);
    };
    switch (mode) {
    case blend:
        return each([](int a, int b, int, unsigned w) {
            // op is the source's share out of 65535. Source 200 over 100 with op 32768 gives 150.
            return int((long(a) * long(w) + long(b) * long(65535 - w)) / 65535);
        });
    case addPin:
        return each([](int a, int b, int p, unsigned) { return std::min(a + b, p); });
    case addOver:
        // The mask makes the sum wrap instead of stopping at the top: 200 + 100 gives 44 at depth
        // 32.
        return each([top](int a, int b, int, unsigned) { return (a + b) & top; });
    case subPin:
        // Here op is a floor: the difference, even when negative, is raised to at least p.
        return each([](int a, int b, int p, unsigned) { return std::max(b - a, p); });
    case subOver:
        // A negative difference wraps: 50 - 100 gives 206 at depth 32.
        return each([top](int a, int b, int, unsigned) { return (b - a) & top; });
    case adMax:
        return each([](int a, int b, int, unsigned) { return std::max(a, b); });
    case adMin:
        return each([](int a, int b, int, unsigned) { return std::min(a, b); });
    default:
        return s;
    }
}

// One pixel of a transfer. bit is the pattern bit (or mask bit) of a one-bit source; pat1 tells
// a one-bit source (fore and back colours) from a pixel-pattern source (s is the colour).
UInt32 transfer(short mode, bool pat1, bool bit, UInt32 s, UInt32 d, const ModeContext& m) {
    UInt32 cm = colourMask(m.depth);
    UInt32 inv = d ^ cm;
    // Source modes are moved onto the pattern modes with the same action, so srcOr runs the patOr
    // case. This needs both sets of constants to be in the same order.
    if (mode >= srcCopy && mode <= notSrcBic) mode = short(mode + patCopy);
    // Gives the modes that work on colours, such as blend and transparent, a real colour for a
    // one-bit source.
    if (pat1) s = bit ? m.fg : m.bk;
    switch (mode) {
    case patCopy:
        return s;
    case patOr:
    case grayishTextOr:
        return pat1 ? (bit ? m.fg : d) : (d | (s & cm));
    case patXor:
        // A one-bit source inverts the destination where its bit is set and ignores the fore
        // colour. A coloured source flips only the bits it has set.
        return pat1 ? (bit ? inv : d) : (d ^ (s & cm));
    case patBic:
        return pat1 ? (bit ? m.bk : d) : (d & ~(s & cm));
    case notPatCopy:
        return pat1 ? (bit ? m.bk : m.fg) : ((s ^ cm) | (s & ~cm));
    case notPatOr:
        return pat1 ? (!bit ? m.fg : d) : (d | (~s & cm));
    case notPatXor:
        return pat1 ? (!bit ? inv : d) : (d ^ (~s & cm));
    case notPatBic:
        return pat1 ? (!bit ? m.bk : d) : (d & ~(~s & cm));
    case transparent:
        // Compares colour bits only, so a difference in the alpha or spare bit does not make a
        // background pixel opaque.
        return (s & cm) == (m.bk & cm) ? d : s;
    case hilite:
        if (pat1 && !bit) return d;
        // Swaps the back colour and the highlight colour and leaves other colours alone, so
        // highlighting the same area twice brings its colours back.
        if ((d & cm) == (m.bk & cm)) return m.hilite;
        if ((d & cm) == (m.hilite & cm)) return m.bk;
        return d;
    case blend:
    case addPin:
    case addOver:
    case subPin:
    case subOver:
    case adMax:
    case adMin:
        return arithmetic(mode, s, d, m);
    default:
        return s; // ditherCopy and unknown modes copy
    }
}

// The pixel pattern's pixel for local (h, v), in the target depth.
struct PixPatReader {
    const UInt8* data = nullptr;
    int w = 0, h = 0;
    SInt32 rowBytes = 0;
    int depth = 0;
    IRect origin;

    UInt32 at(int x, int y, int targetDepth) const {
        if (!data || w <= 0 || h <= 0) return 0;
        // The second remainder brings coordinates left of or above the origin into the tile: with
        // w = 8, -1 becomes 7.
        int px = ((x - origin.left) % w + w) % w, py = ((y - origin.top) % h + h) % h;
        const UInt8* p = data + std::ptrdiff_t(py) * rowBytes;
        RGBColor c;
        if (depth == 16) {
            p += std::ptrdiff_t(px) * 2;
            unsigned word = unsigned(p[0] << 8 | p[1]);
            auto widen = [](unsigned ch) {
                // Repeats the top bits in the low ones so that the ends of the range are kept: 31
                // becomes 255 and then 65535, and 0 stays 0.
                return static_cast<unsigned short>(((ch << 3) | (ch >> 2)) * 0x101);
            };
            c = RGBColor{widen((word >> 10) & 31), widen((word >> 5) & 31), widen(word & 31)};
        } else {
            p += std::ptrdiff_t(px) * 4;
            // Byte 0 is skipped, as only the three colour bytes count. Multiplying by 0x101
            // spreads 8 bits over 16, so 0xFF becomes 0xFFFF.
            c = RGBColor{static_cast<unsigned short>(p[1] * 0x101), static_cast<unsigned short>(p[2] * 0x101),
                         static_cast<unsigned short>(p[3] * 0x101)};
        }
        return colourPixel(c, targetDepth);
    }
};

PixPatReader readerFor(PixPatHandle pp, const IRect& origin) {
    PixPatReader r;
    r.origin = origin;
    // A reader returned early has no data pointer, and at() then gives 0 for every pixel.
    if (!pp || !(**pp).patMap || !*(**pp).patMap || !(**pp).patData || !*(**pp).patData) return r;
    const PixMap& pm = **(**pp).patMap;
    int w = pm.bounds.right - pm.bounds.left, h = pm.bounds.bottom - pm.bounds.top;
    int bytes = pm.pixelSize == 16 ? 2 : 4;
    // A pattern whose pixels would not fit its data is not read at all.
    Size need = Size(h > 0 ? (h - 1) : 0) * pm.rowBytes + Size(w) * bytes;
    // The last row needs only its pixels and not a full rowBytes. A narrower rowBytes than one row
    // of pixels is refused as well.
    if (w <= 0 || h <= 0 || pm.rowBytes < w * bytes || GetHandleSize((**pp).patData) < need) return r;
    // A raw pointer into the handle's block, good only while that block is neither moved nor
    // resized. The reader should therefore not be kept beyond the drawing call.
    r.data = reinterpret_cast<const UInt8*>(*(**pp).patData);
    r.w = w;
    r.h = h;
    r.rowBytes = pm.rowBytes;
    r.depth = pm.pixelSize == 16 ? 16 : 32;
    return r;
}

} // namespace

void drawShape(GrafPtr port, const Shape& shape, const Source& src) {
    IRect window = sect(drawWindow(port), shape.box);
    if (window.empty()) return;
    const PixMap& pm = **port->portPixMap;
    // Float and 48-bit worlds hold numbers, not colours: nothing paints them.
    if (pm.pixelSize == 48) return;
    // A rectangular visible or clip region cuts the window once; only an irregular one is read
    // row by row.
    std::optional<rgn::RowCursor> vis, clip;
    // A null region cuts nothing. After both calls, a cursor exists only for an irregular region,
    // and the row loop uses that to tell whether it has to cut rows.
    const auto cutOnce = [&](RgnHandle region, std::optional<rgn::RowCursor>& cursor) {
        if (!region) return;
        if (Rect r; rgn::rectangularBounds(region, r))
            window = sect(window, toIRect(r));
        else
            cursor.emplace(region);
    };
    cutOnce(port->visRgn, vis);
    cutOnce(port->clipRgn, clip);
    if (window.empty()) return;

    Target t{reinterpret_cast<UInt8*>(pm.baseAddr), pm.rowBytes, toIRect(pm.bounds), pm.pixelSize};
    ModeContext m{t.depth, colourPixel(port->rgbFgColor, t.depth), colourPixel(port->rgbBkColor, t.depth),
                  colourPixel(port->rgbHiliteColor, t.depth), port->rgbOpColor};
    PixPatReader pix;
    if (src.kind == Source::kPixPat) pix = readerFor(src.pixPat, t.bounds);
    short mode = src.mode;

    // Must be taken after the region cuts, since the fast path below draws this run as it stands.
    const Run whole{window.left, window.right};
    // Kept over the rows: a call allocates its buffers once, not on every row, and a rectangle
    // inside rectangular regions none at all.
    Runs shapeRuns, runs, cut, limit;
    // The runs cut to a region's row v.
    const auto cutTo = [&](rgn::RowCursor& region, int v) {
        limit.clear();
        appendRegionRow(region, v, limit);
        intersectRunsInto(runs, limit, cut);
        // Swapping instead of copying keeps the capacity of both buffers for the next row.
        runs.swap(cut);
    };
    for (int v = window.top; v < window.bottom; ++v) {
        const Run* first = &whole;
        const Run* last = first + 1;
        // A rectangle with no irregular region skips all run building and draws whole directly.
        if (!shape.rect || vis || clip) {
            runs.clear();
            if (shape.rect) {
                runs.push_back(whole);
            } else {
                shapeRuns.clear();
                shape.row(v, shapeRuns);
                // A row function may give runs wider than the window, so they are cut here. Their
                // order is kept, as the intersections in cutTo need it.
                for (Run r : shapeRuns)
                    if (std::max(r.h0, whole.h0) < std::min(r.h1, whole.h1))
                        runs.push_back(Run{std::max(r.h0, whole.h0), std::min(r.h1, whole.h1)});
            }
            if (vis) cutTo(*vis, v);
            if (clip) cutTo(*clip, v);
            if (runs.empty()) continue;
            first = runs.data();
            last = first + runs.size();
        }
        UInt8* row = t.rowPtr(v);
        // Patterns are aligned to the pixel map's top-left pixel.
        UInt8 patRow = src.pat.pat[(v - t.bounds.top) & 7];
        for (const Run* run = first; run != last; ++run) {
            const Run r = *run;
            switch (src.kind) {
            case Source::kInvert: {
                UInt32 cm = colourMask(t.depth);
                // Only colour bits are flipped, so alpha stays as it was and a second inversion
                // restores the pixel.
                for (int h = r.h0; h < r.h1; ++h) t.put(row, h, t.get(row, h) ^ cm);
                break;
            }
            case Source::kPattern:
                // A pattern row of all zeros or all ones in a copy mode is one colour, so the
                // pixels are written without being read or going through transfer.
                if ((mode == patCopy || mode == srcCopy) && (patRow == 0 || patRow == 0xFF)) {
                    UInt32 px = patRow ? m.fg : m.bk;
                    for (int h = r.h0; h < r.h1; ++h) t.put(row, h, px);
                    break;
                }
                for (int h = r.h0; h < r.h1; ++h) {
                    bool bit = (patRow >> (7 - ((h - t.bounds.left) & 7))) & 1;
                    t.put(row, h, transfer(mode, true, bit, 0, t.get(row, h), m));
                }
                break;
            case Source::kBits:
                for (int h = r.h0; h < r.h1; ++h)
                    t.put(row, h, transfer(mode, true, src.bits(h, v), 0, t.get(row, h), m));
                break;
            case Source::kPixPat:
                for (int h = r.h0; h < r.h1; ++h)
                    t.put(row, h, transfer(mode, false, true, pix.at(h, v, t.depth), t.get(row, h), m));
                break;
            }
        }
    }
}

bool recordingRegion(GrafPtr port) {
    return port && port->rgnSave;
}

// Appends the edges as raw bytes to the end of rgnSave, so that handle holds a plain run of Edge
// records. Does nothing when the port has no rgnSave.
void recordEdges(GrafPtr port, const std::vector<rgn::Edge>& edges) {
    if (!recordingRegion(port) || edges.empty()) return;
    PtrAndHand(edges.data(), port->rgnSave, long(edges.size() * sizeof(rgn::Edge)));
}

// Describes each run by its two upright sides, one pixel high: the left side goes down and the
// right side goes up. Run [2,5) on row 3 gives (3,2) to (4,2) and (4,5) to (3,5), as (v,h). Level
// sides are not listed.
std::vector<rgn::Edge> shapeOutline(const Shape& shape) {
    std::vector<rgn::Edge> edges;
    Runs runs;
    for (int v = shape.box.top; v < shape.box.bottom; ++v) {
        runs.clear();
        shape.row(v, runs);
        for (Run r : runs) {
            // Coordinates are int here, and v + 1 can pass the range of a short; clamping keeps
            // them from wrapping to the opposite side.
            auto s = [](int x) { return short(std::clamp(x, -32767, 32767)); };
            edges.push_back(rgn::Edge{Point{s(v), s(r.h0)}, Point{s(v + 1), s(r.h0)}});
            edges.push_back(rgn::Edge{Point{s(v + 1), s(r.h1)}, Point{s(v), s(r.h1)}});
        }
    }
    return edges;
}

} // namespace q7n::qd
