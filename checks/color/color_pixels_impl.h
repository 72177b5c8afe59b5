// Pixel walking shared by the colour filters: levels of a pixel and the walk over a rectangle.
#pragma once

#include "imaging/pixels/pixel_area.h"

namespace q7n::color {

using px::Levels;
using px::levelsAt;
using px::storeLevels;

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
