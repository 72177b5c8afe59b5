// Pixel words and rectangle views shared by the LED check's picture operations.
//
// The LED pictures are 32-bit worlds whose pixels are the bytes alpha, red, green, blue in memory
// order. A whole pixel is compared and written as one 32-bit word read in memory order, so the
// colour constants below are built from their bytes and hold on any byte order. Every loop reaches
// its pixels through a LedArea: the rectangle asked for, cut to the world's bounds, so that no
// operation reads or writes outside a world's pixel memory.
#pragma once

#include <array>
#include <bit>
#include <cstring>

#include "imaging/pixels/pixel_area.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::led {

// A pixel word from its bytes in memory order.
constexpr UInt32 ledWord(UInt8 a, UInt8 r, UInt8 g, UInt8 b) {
    return std::bit_cast<UInt32>(std::array<UInt8, 4>{a, r, g, b});
}

inline constexpr UInt32 kLedPureRed = ledWord(255, 255, 0, 0);
inline constexpr UInt32 kLedBlue = ledWord(255, 0, 0, 255);
inline constexpr UInt32 kLedWhite = ledWord(255, 255, 255, 255);
inline constexpr UInt32 kLedBlack = ledWord(255, 0, 0, 0);
// The alpha byte of a word, the rest cleared.
inline constexpr UInt32 kLedAlphaMask = ledWord(255, 0, 0, 0);

inline UInt32 ledLoad(const UInt8* p) {
    UInt32 w;
    std::memcpy(&w, p, 4);
    return w;
}
inline void ledStore(UInt8* p, UInt32 w) {
    std::memcpy(p, &w, 4);
}

// The part of r inside a 32-bit world, with row access in the world's own coordinates.
struct LedArea {
    q7n::px::PixelArea a;

    int left() const { return a.r.left; }
    int top() const { return a.r.top; }
    int right() const { return a.r.right; }
    int bottom() const { return a.r.bottom; }
    int width() const { return a.width(); }
    int height() const { return a.height(); }
    Rect rect() const { return a.r; }
    long rowBytes() const { return a.pb.rowBytes; }
    // The pixel at column h, row v (world coordinates, inside the area).
    UInt8* at(int h, int v) const { return a.at(h, v); }
    // The first pixel of row v of the area.
    UInt8* row(int v) const { return a.at(a.r.left, v); }
};

// The non-empty part of r inside a 32-bit world; false for no world, another depth or nothing
// left of r.
inline bool ledArea(GWorldPtr world, const Rect& r, LedArea& out) {
    if (!world) return false;
    return q7n::px::areaOf(GetGWorldPixMap(world), r, out.a) && out.a.depth() == 32 && !out.a.empty();
}

// The part of r inside both worlds (same coordinates in both); false when either is missing or
// nothing is left.
inline bool ledAreas(GWorldPtr first, GWorldPtr second, const Rect& r, LedArea& a, LedArea& b) {
    if (!ledArea(first, r, a) || !ledArea(second, a.rect(), b)) return false;
    a.a.r = b.a.r;
    return true;
}

// Copies r of one world into the same rectangle of another (the part inside both).
inline void ledCopyArea(GWorldPtr from, GWorldPtr to, const Rect& r) {
    LedArea s, d;
    if (from == to || !ledAreas(from, to, r, s, d)) return;
    for (int v = s.top(); v < s.bottom(); ++v) std::memcpy(d.row(v), s.row(v), std::size_t(s.width()) * 4);
}

} // namespace q7n::led
