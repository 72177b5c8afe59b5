// A rectangle of a 16- or 32-bit pixel map (or image buffer) with whole-pixel access in host order
// (16 bits: the stored word; 32 bits: 0xAARRGGBB) and byte access in the map's own coordinates.
// Every pixel loop over a clipped rectangle of a world reaches its pixels through this one view.
#pragma once

#include <cstddef>

#include "imaging/pixels/pixels.h"

namespace q7n::px {

struct PixelArea {
    PixBases pb{};
    Rect r{}; // the rectangle clipped to the map's bounds

    int depth() const { return pb.depth; }
    int bytesPerPixel() const { return pb.pixBytes; }
    const Rect& bounds() const { return pb.bounds; }
    // The first byte of the pixel at column h, row v, in the map's own coordinates.
    UInt8* at(int h, int v) const { return reinterpret_cast<UInt8*>(pixAddr(&pb, h, v)); }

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
    int width() const { return r.right - r.left; }
    int height() const { return r.bottom - r.top; }

    // White and black in this map's pixel form, and a colour given as a 16-bit value.
    UInt32 white() const { return pb.depth == 16 ? 0x7FFFu : 0xFFFFFFFFu; }
    UInt32 black() const { return pb.depth == 16 ? 0u : 0xFF000000u; }
    UInt32 fromColor16(long c) const { return pb.depth == 16 ? UInt32(c) & 0xFFFF : _16to32(short(c)); }
};

// One line of an area's pixels from its first pixel's address, pixel i lying i steps on, with the
// area's host-order access. Held in locals, the address and step are not read back from the
// area's bases for every pixel, as bytes written through the pixels could alias them.
struct PixelLine {
    Ptr first;
    std::ptrdiff_t step;
    bool sixteen;
    // The line from (h, v) walking by (dh, dv).
    PixelLine(const PixelArea& a, int h, int v, int dh, int dv)
        : first(pixAddr(&a.pb, h, v)),
          step(std::ptrdiff_t(dh) * a.pb.pixBytes + std::ptrdiff_t(dv) * a.pb.rowBytes),
          sixteen(a.depth() == 16) {}
    UInt32 get(int i) const {
        const Ptr p = first + std::ptrdiff_t(i) * step;
        return sixteen ? load16(p) : load32(p);
    }
    void set(int i, UInt32 value) const {
        const Ptr p = first + std::ptrdiff_t(i) * step;
        if (sixteen)
            store16(p, UInt16(value));
        else
            store32(p, value);
    }
};

// The red, green and blue levels of one pixel in the pixel's own range: 5 bits for a 16-bit pixel,
// 8 bits for a 32-bit one.
struct Levels {
    int r, g, b;
};

inline Levels levelsAt(const UInt8* p, int bytesPerPixel) {
    if (bytesPerPixel == 4) return Levels{p[1], p[2], p[3]};
    UInt16 v = load16(p);
    return Levels{(v >> 10) & 31, (v >> 5) & 31, v & 31};
}

// 16-bit: the three fields with the top bit clear; 32-bit: red, green, blue, and alpha as given (kept
// when alpha is negative).
inline void storeLevels(UInt8* p, int bytesPerPixel, Levels c, int alpha) {
    if (bytesPerPixel == 2) {
        store16(p, UInt16(c.r << 10 | c.g << 5 | c.b));
        return;
    }
    if (alpha >= 0) p[0] = UInt8(alpha);
    p[1] = UInt8(c.r);
    p[2] = UInt8(c.g);
    p[3] = UInt8(c.b);
}

// The whole map (r = its bounds): false for a map without pixels or a depth other than 16 and 32.
inline bool mapOf(PixMapHandle map, PixelArea& a) {
    if (!map || !*map || !(**map).baseAddr) return false;
    newSetPixBaseParam(map, &a.pb);
    a.r = a.pb.bounds;
    return a.pb.depth == 16 || a.pb.depth == 32;
}

// The area of rect in the map: false for a map without pixels, a depth other than 16 and 32, or
// a rectangle outside the map.
inline bool areaOf(PixMapHandle map, const Rect& rect, PixelArea& a) {
    return mapOf(map, a) && SectRect(&rect, &a.pb.bounds, &a.r);
}

// The whole buffer read as pixels of the given depth (16 or 32), at (0, 0) of its own coordinates;
// bounds beyond a Rect's reach stop at 32767. False for a buffer without pixels.
inline bool bufferOf(const vImage_Buffer* buffer, int depth, PixelArea& a) {
    if (!buffer || !buffer->data) return false;
    newSetPixBaseParam(buffer, &a.pb, depth);
    auto clamp16 = [](vImagePixelCount v) { return short(v < 32767 ? v : 32767); };
    a.pb.bounds = Rect{0, 0, clamp16(buffer->height), clamp16(buffer->width)};
    a.r = a.pb.bounds;
    return true;
}

} // namespace q7n::px
