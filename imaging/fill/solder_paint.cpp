#include "imaging/fill/solder_paint.h"

#include <algorithm>

#include "imaging/pixels/pixel_area.h"

Boolean gArea_USE_DOAL = 0;

Q7N_HOOK_BAG(q7n::imaging::SolderPaintHooks)

using q7n::px::Levels;
using q7n::px::PixelArea;

void BandWhite(PixMapHandle map, Rect rect, short percent) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    const int t = bpp == 2 ? percent * 31 / 100 : percent * 255 / 100;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            const Levels c = q7n::px::levelsAt(p, bpp);
            const bool light = (c.r + c.g + c.b) / 3 >= t;
            if (bpp == 2) {
                store16(p, light ? 0x7FFF : 0);
            } else {
                const UInt8 x = light ? 255 : 0;
                p[1] = p[2] = p[3] = x;
            }
        }
    }
}

namespace {

struct RunColours {
    UInt32 key;
    UInt32 repl;
};

RunColours runColours(const PixelArea& a, short key, short repl) {
    if (a.depth() == 16) return {UInt32(UInt16(key)), UInt32(UInt16(repl))};
    return {_16to32(key), repl < 2 ? 0xFF000000u : _16to32(repl)};
}

// Replaces the short ended runs of one line of pixels; (h, v) walks by (dh, dv) for n pixels.
long cutLine(const PixelArea& a, RunColours c, int h, int v, int dh, int dv, int n, long longest) {
    long replaced = 0;
    int runStart = -1;
    for (int i = 0; i < n; ++i) {
        const bool isKey = a.get(h + i * dh, v + i * dv) == c.key;
        if (isKey) {
            if (runStart < 0) runStart = i;
            continue;
        }
        if (runStart >= 0 && i - runStart <= longest) {
            for (int k = runStart; k < i; ++k) a.set(h + k * dh, v + k * dv, c.repl);
            replaced += i - runStart;
        }
        runStart = -1;
    }
    return replaced;
}

bool lineHasKey(const PixelArea& a, UInt32 key, int h, int v, int dh, int dv, int n) {
    for (int i = 0; i < n; ++i)
        if (a.get(h + i * dh, v + i * dv) == key) return true;
    return false;
}

} // namespace

long CutSmallLenX(PixMapHandle map, Rect* rect, short key, short repl, long longest) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    const RunColours c = runColours(a, key, repl);
    long replaced = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        replaced += cutLine(a, c, a.r.left, v, 1, 0, a.width(), longest);
    if (longest != 2) {
        if (!lineHasKey(a, c.key, a.r.left, a.r.top, 1, 0, a.width())) ++rect->top;
        if (!lineHasKey(a, c.key, a.r.left, a.r.bottom - 1, 1, 0, a.width())) --rect->bottom;
    }
    return replaced;
}

long CutSmallLenY(PixMapHandle map, Rect* rect, short key, short repl, long longest) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    const RunColours c = runColours(a, key, repl);
    long replaced = 0;
    for (int h = a.r.left; h < a.r.right; ++h)
        replaced += cutLine(a, c, h, a.r.top, 0, 1, a.height(), longest);
    if (!lineHasKey(a, c.key, a.r.left, a.r.top, 0, 1, a.height())) ++rect->left;
    if (!lineHasKey(a, c.key, a.r.right - 1, a.r.top, 0, 1, a.height())) --rect->right;
    return replaced;
}

long CutSmallLen(PixMapHandle map, Rect rect, short key, short repl, long longest) {
    // The pixel accessors already read and write the stored byte order, so the colour values are
    // passed on unchanged.
    Rect r = rect;
    const long x = CutSmallLenX(map, &r, key, repl, longest);
    return x + CutSmallLenY(map, &r, key, repl, longest);
}

long GetNumOfPaintSolderPat(PaintParamHandle h) {
    return PaintParamCount(h);
}

void DisposePaintParamHandle(PaintParamHandle h) {
    DisposePaintParam(h);
}

PaintParamHandle JointCrossRegion(PaintParamHandle h, long distance) {
    const long n = PaintParamCount(h);
    if (n == 0) return h;
    const short d = short(std::clamp(distance, -32767L, 32767L));
    RgnHandle grown = NewRgn();
    RgnHandle meet = NewRgn();
    for (long i = 0; i < n; ++i) {
        if (!(*h)[i].region) continue;
        CopyRgn((*h)[i].region, grown);
        InsetRgn(grown, short(-d), short(-d));
        long j = 0;
        for (; j < n; ++j) {
            if (j == i || !(*h)[j].region || (*h)[j].region == (*h)[i].region) continue;
            SectRgn(grown, (*h)[j].region, meet);
            if (!EmptyRgn(meet)) break;
        }
        if (j == n) continue;
        PaintParam& a = (*h)[i];
        PaintParam& b = (*h)[j];
        UnionRgn(a.region, b.region, a.region);
        a.area += b.area;
        UnionRect(&a.rect, &b.rect, &a.rect);
        DisposeRgn(b.region);
        b.region = nullptr;
        b.area = 0;
        b.rect = Rect{0, 0, 0, 0};
        a.centre = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().regionCentre(a.region);
    }
    DisposeRgn(meet);
    DisposeRgn(grown);
    return h;
}

void BlendSolderPat(PixMapHandle source, PixMapHandle pattern, Rect rect) {
    PixelArea o;
    PixelArea q;
    if (!q7n::px::areaOf(source, rect, o) || !q7n::px::areaOf(pattern, o.r, q)) return;
    if (o.depth() != q.depth()) return;
    const int bpp = q.bytesPerPixel();
    const bool doal = gArea_USE_DOAL != 0;
    const UInt32 block = bpp == 2 ? 0x7FE0u : 0xFFFFFF00u;
    const int top = bpp == 2 ? 31 : 255;
    for (int v = q.r.top; v < q.r.bottom; ++v) {
        for (int h = q.r.left; h < q.r.right; ++h) {
            if (q.get(h, v) != block) {
                q.set(h, v, o.get(h, v));
                continue;
            }
            const UInt8* src = o.at(h, v);
            const Levels s = q7n::px::levelsAt(src, bpp);
            Levels t{};
            if (doal)
                t = Levels{std::min(s.r + (bpp == 2 ? 20 : 160), top),
                           bpp == 2 ? std::min(s.g + 20, top) : 25, s.b / 2};
            else
                t = Levels{s.r / 2, s.g / 2, (s.b + top) / 2};
            // The pattern pixel's own alpha stays.
            q7n::px::storeLevels(q.at(h, v), bpp, t, -1);
        }
    }
}
