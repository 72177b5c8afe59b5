// A 16-bit world of the board view tests, filled from a function of the pixel position, and a
// smooth pattern without repeats that the searches can lock on to.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

class PixelWorld {
public:
    explicit PixelWorld(Rect bounds) : bounds_(bounds) { NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0); }
    template <class F> PixelWorld(Rect bounds, F colour) : PixelWorld(bounds) {
        for (int v = bounds.top; v < bounds.bottom; ++v)
            for (int h = bounds.left; h < bounds.right; ++h) set(h, v, colour(h, v));
    }
    ~PixelWorld() {
        if (w) DisposeGWorld(w);
    }
    PixelWorld(const PixelWorld&) = delete;
    PixelWorld& operator=(const PixelWorld&) = delete;

    PixMapHandle pixels() const { return GetGWorldPixMap(w); }
    unsigned char* at(int h, int v) const {
        auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pixels()));
        return base + (v - bounds_.top) * GetPixRowBytes(pixels()) + 2 * (h - bounds_.left);
    }
    void set(int h, int v, UInt16 p) const {
        at(h, v)[0] = UInt8(p >> 8);
        at(h, v)[1] = UInt8(p);
    }
    UInt16 get(int h, int v) const { return UInt16(at(h, v)[0] << 8 | at(h, v)[1]); }
    // Every pixel, row by row.
    std::vector<UInt16> all() const {
        std::vector<UInt16> out;
        for (int v = bounds_.top; v < bounds_.bottom; ++v)
            for (int h = bounds_.left; h < bounds_.right; ++h) out.push_back(get(h, v));
        return out;
    }

    GWorldPtr w = nullptr;

private:
    Rect bounds_;
};

// A closed polygon along the rectangle's edges. Polygons are recorded in the current port, so it
// is recorded in a small world of its own, whatever port the test has made current.
inline PolyHandle rectanglePolygon(Rect r) {
    PixelWorld port(Rect{0, 0, 10, 10});
    const q7n::qd::SavedGWorld saved;
    SetGWorld(port.w, nullptr);
    PolyHandle poly = OpenPoly();
    MoveTo(r.left, r.top);
    LineTo(r.right, r.top);
    LineTo(r.right, r.bottom);
    LineTo(r.left, r.bottom);
    LineTo(r.left, r.top);
    ClosePoly();
    return poly;
}

// Value noise on a grid of 6 pixels, interpolated: smooth enough for the coarse searches, with no
// repeat within any search range of the tests. seed picks another pattern.
inline UInt16 smoothPattern(int h, int v, unsigned seed = 1) {
    auto node = [seed](int gx, int gy, int channel) {
        std::uint32_t x = std::uint32_t(gx) * 73856093u ^ std::uint32_t(gy) * 19349663u ^ seed * 83492791u ^
                          std::uint32_t(channel) * 2654435761u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return double(x % 32);
    };
    const int gx = (h + 600) / 6, gy = (v + 600) / 6;
    const double fx = ((h + 600) % 6) / 6.0, fy = ((v + 600) % 6) / 6.0;
    UInt16 p = 0;
    for (int c = 0; c < 3; ++c) {
        const double top = node(gx, gy, c) * (1 - fx) + node(gx + 1, gy, c) * fx;
        const double bottom = node(gx, gy + 1, c) * (1 - fx) + node(gx + 1, gy + 1, c) * fx;
        const int value = int(top * (1 - fy) + bottom * fy) & 31;
        p = UInt16(p << 5 | value);
    }
    return p;
}

} // namespace q7n::test
