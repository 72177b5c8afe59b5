// A rectangle of a 16- or 32-bit pixel map with whole-pixel access in host order (16 bits: the
// stored word; 32 bits: 0xAARRGGBB), shared by the pixel operators of this layer.
#pragma once

#include "imaging/pixels/pixels.h"

namespace q7n::px {

struct PixelArea {
    PixBases pb{};
    Rect r{}; // the rectangle clipped to the map's bounds

    UInt32 get(int h, int v) const {
        const Ptr p = pixAddr(&pb, h, v);
        return pb.depth == 16 ? load16(p) : load32(p);
    }
    void set(int h, int v, UInt32 value) const {
        Ptr p = pixAddr(&pb, h, v);
        if (pb.depth == 16)
            store16(p, UInt16(value));
        else
            store32(p, value);
    }
    bool empty() const { return r.right <= r.left || r.bottom <= r.top; }
};

// The area of rect in the map: false for a map without pixels, a depth other than 16 and 32, or
// a rectangle outside the map.
inline bool areaOf(PixMapHandle map, const Rect& rect, PixelArea& a) {
    if (!map || !*map || !(**map).baseAddr) return false;
    newSetPixBaseParam(map, &a.pb);
    if (a.pb.depth != 16 && a.pb.depth != 32) return false;
    return SectRect(&rect, &a.pb.bounds, &a.r);
}

} // namespace q7n::px
