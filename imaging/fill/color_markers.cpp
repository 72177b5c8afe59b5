// Colour markers and gravity centres.
#include "imaging/fill/color_markers.h"

#include "imaging/fill/block_finding.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/base/not_yet.h"

using q7n::px::PixelArea;

namespace q7n::imaging {
namespace {
MarkerAnalysis gAnalysis;
}
void setMarkerAnalysis(const MarkerAnalysis& analysis) {
    gAnalysis = analysis;
}
} // namespace q7n::imaging

namespace {

// One walk of GetGravity: lines outer, positions inner; the median line and its fraction.
template <class Match>
bool medianWalk(int lineFrom, int lineTo, int posFrom, int posTo, long half, const Match& matches, int& line,
                double& fraction) {
    long running = 0;
    for (int l = lineFrom; l < lineTo; ++l) {
        long before = 0;
        for (int p = posFrom; p < posTo; ++p) {
            const bool m = matches(l, p);
            running += m;
            before += m;
            if (running < half) continue;
            long after = 0;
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

DoublePoint GetGravity(PixMapHandle map, Rect rect, Point* point, long colour) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return DoublePoint{0, 0};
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
    long n = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) n += a.get(h, v) == c;
    if (n == 0) return DoublePoint{0, 0};
    const long half = n / 2;
    int vm = a.r.top, hm = a.r.left;
    double fv = 0, fh = 0;
    medianWalk(
        a.r.top, a.r.bottom, a.r.left, a.r.right, half, [&](int v, int h) { return a.get(h, v) == c; }, vm,
        fv);
    medianWalk(
        a.r.left, a.r.right, a.r.top, a.r.bottom, half, [&](int h, int v) { return a.get(h, v) == c; }, hm,
        fh);
    if (point) *point = Point{short(vm), short(hm)};
    return DoublePoint{vm + fv, hm + fh};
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
                ch[0] = int((p >> 16) & 255) / 8, ch[1] = int((p >> 8) & 255) / 8, ch[2] = int(p & 255) / 8;
            }
            const short limit = short(ch[channel] + margin);
            const bool pure = ch[(channel + 1) % 3] < limit && ch[(channel + 2) % 3] < limit;
            if (a.pb.depth == 16) {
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
    GetLargeBlock(map, &block, channel);
    const auto& an = q7n::imaging::gAnalysis;
    if (!an.seedFill2 || !an.cutNoiseDot || !an.crossMarkerCenter || !an.reShapeMarker) {
        Q7N_NOT_YET("GetRGBMarker: marker analysis not registered");
        return centre;
    }
    an.seedFill2(map, &block);
    an.cutNoiseDot(map, &block, 3);
    if (kind == 3)
        an.crossMarkerCenter(map, &block, 0x7FFF, &centre);
    else
        centre = an.reShapeMarker(map, &block, 0x7FFF);
    return centre;
}
