// Pixel words and rectangle views shared by the LED check's picture operations.
//
// The LED pictures are 32-bit worlds whose pixels are the bytes alpha, red, green, blue in memory
// order. A whole pixel is compared and written as one 32-bit word read in memory order, so the
// colour constants below are built from their bytes and hold on any byte order. Every loop reaches
// its pixels through a LedArea: the rectangle asked for, cut to the world's bounds, so that no
// operation reads or writes outside a world's pixel memory.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/pixels/pixel_area.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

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

// A 32-bit buffer with pixels to read.
inline bool ledUsable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0;
}
// The pixel at column x, row y of a 32-bit buffer.
inline const UInt8* ledPixel(const vImage_Buffer& b, std::size_t x, std::size_t y) {
    return static_cast<const UInt8*>(b.data) + y * b.rowBytes + 4 * x;
}
inline UInt8* ledPixel(vImage_Buffer& b, std::size_t x, std::size_t y) {
    return static_cast<UInt8*>(b.data) + y * b.rowBytes + 4 * x;
}
// A pixel of the LED area mask: pure red, whatever its alpha.
inline bool ledIsPureRed(const UInt8* p) {
    return p[1] == 255 && p[2] == 0 && p[3] == 0;
}

// An island of one pixel word: its bounds (right and bottom exclusive) and pixel count.
struct LedIsland {
    Rect box;
    long count;
};

// Paints the 8-connected island of `from` words that holds (h, v) with `to`, inside the area.
// Answers the island with its exclusive bounds. The stack grows as the island needs.
inline LedIsland ledFillIsland(const LedArea& a, int h, int v, UInt32 from, UInt32 to,
                               std::vector<std::pair<int, int>>& stack) {
    LedIsland is{Rect{short(v), short(h), short(v + 1), short(h + 1)}, 0};
    const int left = a.left(), right = a.right(), top = a.top(), bottom = a.bottom();
    stack.clear();
    stack.emplace_back(h, v);
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        // Pixel c of row y is at row + 4 * (c - left).
        UInt8* row = a.row(y);
        auto takes = [from](const UInt8* rowStart, int c, int l) {
            return ledLoad(rowStart + 4 * (c - l)) == from;
        };
        if (!takes(row, x, left)) continue;
        int l = x, r = x + 1;
        while (l > left && takes(row, l - 1, left)) --l;
        while (r < right && takes(row, r, left)) ++r;
        for (int c = l; c < r; ++c) ledStore(row + 4 * (c - left), to);
        is.count += r - l;
        is.box.left = short(std::min<int>(is.box.left, l));
        is.box.right = short(std::max<int>(is.box.right, r));
        is.box.top = short(std::min<int>(is.box.top, y));
        is.box.bottom = short(std::max<int>(is.box.bottom, y + 1));
        // Diagonal neighbours count: the rows above and below are searched one column wider.
        const int from0 = std::max(l - 1, left), to0 = std::min(r + 1, right);
        for (int ny : {y - 1, y + 1}) {
            if (ny < top || ny >= bottom) continue;
            const UInt8* n = a.row(ny);
            bool inRun = false;
            for (int c = from0; c < to0; ++c) {
                const bool t = takes(n, c, left);
                if (t && !inRun) stack.emplace_back(c, ny);
                inRun = t;
            }
        }
    }
    return is;
}

} // namespace q7n::led
