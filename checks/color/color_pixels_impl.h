// Pixel walking shared by the colour filters: levels of a pixel and the walk over a rectangle.
#pragma once

#include "imaging/pixels/pixel_area.h"

namespace q7n::color {

struct Levels {
    int r, g, b;
};

inline int avg(int a, int b) {
    return (a + b + 1) >> 1;
}

// The world's pixel map when it is 16 or 32 bits deep, and the rectangle clipped to it.
inline PixMapHandle directMap(GWorldPtr w, Rect& r) {
    px::PixelArea a;
    if (!w || !px::areaOf(GetGWorldPixMap(w), r, a)) return nullptr;
    r = a.r;
    return a.pb.pixMap;
}

inline Levels levelsOf(const UInt8* p, int bpp) {
    if (bpp == 4) return Levels{p[1], p[2], p[3]};
    UInt16 v = load16(p);
    return Levels{(v >> 10) & 31, (v >> 5) & 31, v & 31};
}

// alpha < 0 keeps a 32-bit pixel's alpha byte.
inline void store(UInt8* p, int bpp, Levels c, int alpha) {
    if (bpp == 2) {
        store16(p, UInt16(c.r << 10 | c.g << 5 | c.b));
        return;
    }
    if (alpha >= 0) p[0] = UInt8(alpha);
    p[1] = UInt8(c.r);
    p[2] = UInt8(c.g);
    p[3] = UInt8(c.b);
}

// f(pixel address) over the rectangle.
template <class F> void eachPixel(PixMapHandle pm, const Rect& r, F f) {
    int bpp = GetPixDepth(pm) / 8;
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* p = pixelAddress(pm, r.left, v);
        for (int h = r.left; h < r.right; ++h, p += bpp) f(p);
    }
}

// f(pixel of a, pixel of b) over the rectangle in two worlds of the same depth; the rectangle is
// clipped to both. False when nothing is walked.
template <class F> bool eachPixelPair(GWorldPtr a, GWorldPtr b, Rect r, F f) {
    PixMapHandle pa = directMap(a, r);
    PixMapHandle pb = pa ? directMap(b, r) : nullptr;
    if (!pa || !pb || GetPixDepth(pa) != GetPixDepth(pb)) return false;
    int bpp = GetPixDepth(pa) / 8;
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* p = pixelAddress(pa, r.left, v);
        UInt8* q = pixelAddress(pb, r.left, v);
        for (int h = r.left; h < r.right; ++h, p += bpp, q += bpp) f(p, q);
    }
    return true;
}

} // namespace q7n::color
