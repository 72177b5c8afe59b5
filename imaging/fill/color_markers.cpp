// Colour markers and gravity centres.
#include "imaging/fill/color_markers.h"

#include <cmath>

#include "imaging/fill/block_finding.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/base/not_yet.h"

using q7n::px::PixelArea;
using q7n::px::PixelLine;

Q7N_HOOK_BAG(q7n::imaging::ImageInfoHooks)
Q7N_HOOK_BAG(q7n::imaging::MarkerAnalysis)

namespace q7n::imaging {
// Default of the seedFill2 slot, the first analysis step GetRGBMarker calls. The defaults of the
// later slots return quietly, so a missing registration is reported here.
void MarkerAnalysis::notRegistered(PixMapHandle, Rect*) {
    Q7N_NOT_YET("GetRGBMarker: marker analysis not registered");
}
} // namespace q7n::imaging

namespace {

// One walk of GetGravity: lines outer, positions inner; the median line and its fraction.
template <class Match>
bool medianWalk(int lineFrom, int lineTo, int posFrom, int posTo, long half, const Match& matches, int& line,
                double& fraction) {
    // running counts matches over all lines walked so far, while before restarts on each line,
    // because the fraction concerns the median line only.
    long running = 0;
    for (int l = lineFrom; l < lineTo; ++l) {
        long before = 0;
        for (int p = posFrom; p < posTo; ++p) {
            const bool m = matches(l, p);
            running += m;
            before += m;
            if (running < half) continue;
            long after = 0;
            // The count starts again at p itself, so the median pixel is in both before and after.
            // Four matches in a 2 by 2 block give half 2: the walk stops at the second pixel of
            // the first line with before 2, after 1 and the fraction 2/3.
            for (int q = p; q < posTo; ++q) after += matches(l, q);
            const long f = before + after;
            line = l;
            fraction = f ? double(before) / double(f) : 0.0;
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Counts the matches first, because the median walks need the total, then walks once by rows and
// once by columns. lastH and lastV matter only when exactly one pixel matched. Results are in the
// map's coordinates, vertical part first.
DoublePoint gravityOf(const PixelArea& a, Point* point, UInt32 c) {
    long n = 0;
    int lastH = 0, lastV = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        const PixelLine row(a, a.r.left, v, 1, 0);
        for (int h = a.r.left; h < a.r.right; ++h)
            if (row.get(h - a.r.left) == c) ++n, lastH = h, lastV = v;
    }
    if (n == 0) return DoublePoint{0, 0};
    if (n == 1) {
        // A single pixel: the median walks would stop at the rectangle's corner.
        if (point) *point = Point{short(lastV), short(lastH)};
        return DoublePoint{double(lastV), double(lastH)};
    }
    // n is at least 2 here, so half is at least 1 and both walks stop on a matching pixel. An odd
    // count rounds down: 5 matches give 2, the second match in walking order.
    const long half = n / 2;
    int vm = a.r.top, hm = a.r.left;
    double fv = 0, fh = 0;
    medianWalk(
        a.r.top, a.r.bottom, a.r.left, a.r.right, half, [&](int v, int h) { return a.get(h, v) == c; }, vm,
        fv);
    // The same walk with the axes swapped gives the median column. The two medians are
    // independent, so the point need not have the colour itself: a one pixel wide 3 by 3 ring
    // gives its hollow middle, each coordinate with the fraction 1/3.
    medianWalk(
        a.r.left, a.r.right, a.r.top, a.r.bottom, half, [&](int h, int v) { return a.get(h, v) == c; }, hm,
        fh);
    if (point) *point = Point{short(vm), short(hm)};
    return DoublePoint{vm + fv, hm + fh};
}

} // namespace

DoublePoint q7n::imaging::GetGravityOfValue(PixMapHandle map, Rect rect, Point* point, UInt32 value) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return DoublePoint{0, 0};
    return gravityOf(a, point, a.depth() == 16 ? (value & 0xFFFF) : value);
}

DoublePoint GetGravity(PixMapHandle map, Rect rect, Point* point, long colour) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return DoublePoint{0, 0};
    // The masked word serves 16 bits. At 32 bits the switch looks at the whole colour and replaces
    // c, so 0x7FFF, and also a ready-made 0xFFFF0000, ends in the default and searches for opaque
    // white.
    UInt32 c = UInt32(colour) & 0xFFFF;
    if (a.pb.depth == 32) {
        switch (UInt32(colour)) {
        case 0:
            c = 0xFF000000u;
            break;
        case 0x001F:
            c = 0xFF0000FFu;
            break;
        case 0x03E0:
            c = 0xFF00FF00u;
            break;
        case 0x7C00:
            c = 0xFFFF0000u;
            break;
        case 0x00FFFFFF:
            c = 0x00FFFFFFu;
            break;
        default:
            c = 0xFFFFFFFFu;
            break;
        }
    }
    return gravityOf(a, point, c);
}

Point GetGravity(PixMapHandle map, Rect rect) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return Point{0, 0};
    auto bright = [&](int h, int v) {
        const auto l = q7n::px::levelsAt(a.at(h, v), a.bytesPerPixel());
        return long(l.r + l.g + l.b);
    };
    long total = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) total += bright(h, v);
    // In an all-black rectangle half is 0, so both walks stop at their first pixel and the result
    // is the top left corner.
    const long half = total / 2;
    Point p{a.r.top, a.r.left};
    long running = 0;
    bool found = false;
    for (int v = a.r.top; v < a.r.bottom && !found; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            running += bright(h, v);
            if (running >= half) {
                p.v = short(v), found = true;
                break;
            }
        }
    // The sum must restart, since the second walk adds up the same pixels again, column by column.
    running = 0;
    found = false;
    for (int h = a.r.left; h < a.r.right && !found; ++h)
        for (int v = a.r.top; v < a.r.bottom; ++v) {
            running += bright(h, v);
            if (running >= half) {
                p.h = short(h), found = true;
                break;
            }
        }
    return p;
}

void GetFourGravity(PixMapHandle map, Rect* rect, Point* points, long colour) {
    if (!rect || !points) return;
    const Rect& r = *rect;
    // The halves share an edge that only one of them contains, as right and bottom are exclusive:
    // for left 0 and right 5 the split is at 2, giving widths 2 and 3.
    const short mh = short((r.left + r.right) / 2), mv = short((r.top + r.bottom) / 2);
    const Rect q[4] = {{r.top, r.left, mv, mh},
                       {r.top, mh, mv, r.right},
                       {mv, mh, r.bottom, r.right},
                       {mv, r.left, r.bottom, mh}};
    // A quadrant without the colour leaves its point as the caller set it, so points needs four
    // initialised entries.
    for (int i = 0; i < 4; ++i) GetGravity(map, q[i], &points[i], colour);
}

long double GetShapeAngle(PixMapHandle map, Rect rect, long colour) {
    // Zeroed because GetFourGravity skips quadrants without a match; such a corner then enters the
    // lengths as (0, 0).
    Point p[4] = {};
    GetFourGravity(map, &rect, p, colour);
    auto len = [](Point a, Point b) { return std::hypot(double(b.v - a.v), double(b.h - a.h)); };
    const double d1 = len(p[0], p[2]), d2 = len(p[1], p[3]);
    if (d1 == 0) return 0;
    const double ratio = d2 / d1;
    if (ratio <= 1.5 && ratio >= 0.75) return 0;
    // Lengths 10 for d1 and 20 for d2 give the ratio 2, so the line from top right to bottom left
    // is taken. Rows grow downwards, so at equal steps both ways its angle is 135, and that of the
    // other diagonal 45.
    const Point from = d2 < d1 ? p[0] : p[1], to = d2 < d1 ? p[2] : p[3];
    return static_cast<long double>(std::atan2(double(to.v - from.v), double(to.h - from.h))) * 180.0L / M_PI;
}

short ShowHistogram(OpaqueGrafPtr* port) {
    return q7n::hooks::Hooks<q7n::imaging::ImageInfoHooks>::get().openImageInfoWin(port);
}

void RorGorBDoEffector(PixMapHandle map, Rect rect, short channel, short margin) {
    PixelArea a;
    if (channel < 0 || channel > 2 || !q7n::px::areaOf(map, rect, a)) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            const UInt32 p = a.get(h, v);
            int ch[3];
            if (a.pb.depth == 16) {
                ch[0] = int(p >> 10) & 31, ch[1] = int(p >> 5) & 31, ch[2] = int(p) & 31;
            } else {
                // Dividing by 8 brings 8-bit levels to the 0 to 31 scale, so margin means the same
                // at both depths.
                ch[0] = int((p >> 16) & 255) / 8, ch[1] = int((p >> 8) & 255) / 8, ch[2] = int(p & 255) / 8;
            }
            // The comparison is strict: with margin 0 a grey pixel turns black. A negative margin
            // asks for a lead: channel 20 with margin -5 needs both others below 15.
            const short limit = short(ch[channel] + margin);
            const bool pure = ch[(channel + 1) % 3] < limit && ch[(channel + 2) % 3] < limit;
            if (a.pb.depth == 16) {
                // The shift places the five bits by channel: 10 for red, 5 for green, 0 for blue.
                // The top bit of the word ends as 0.
                a.set(h, v, pure ? UInt32(31) << (10 - 5 * channel) : 0);
            } else {
                a.set(h, v, (p & 0xFF000000u) | (pure ? UInt32(255) << (16 - 8 * channel) : 0));
            }
        }
}

DoublePoint GetRGBMarker(PixMapHandle map, Rect* rect, short channel, short margin, short kind) {
    DoublePoint centre{0, 0};
    if (!rect) return centre;
    RorGorBDoEffector(map, *rect, channel, margin);
    Rect block = *rect;
    // GetLargeBlock needs the pure colours the previous step wrote. It narrows block to the
    // largest block's bounds; when it finds none, block stays the whole rectangle and the later
    // steps run on that.
    GetLargeBlock(map, &block, channel);
    const auto& an = q7n::imaging::markerAnalysis();
    an.seedFill2(map, &block);
    an.cutNoiseDot(map, &block, 3);
    // The kept block is white by now, so both centre routines are asked for 0x7FFF and not for the
    // channel's colour.
    if (kind == 3)
        an.crossMarkerCenter(map, &block, 0x7FFF, &centre);
    else
        centre = an.reShapeMarker(map, &block, 0x7FFF);
    return centre;
}
