// The integral-image search reads every rectangle sum from one summed-area table of the channel,
// four look-ups a rectangle, so its cost after the one pass over the picture is the number of
// displacements times the number of rectangles. The tried area stops one column and one row short
// of the picture: the group never reaches the last column or row.
#include "checks/matching/integral_search.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "checks/matching/integral_image.h"

namespace {

// An axis-aligned box in pixels: x, y its top-left corner, w, h its size (never negative).
struct Box {
    long x = 0, y = 0, w = 0, h = 0;
    long right() const { return x + w; }
    long bottom() const { return y + h; }
};

// A rectangle as a box, flipped into order when its sides are swapped.
Box boxOf(const Rect& r) {
    const long l = std::min<long>(r.left, r.right), t = std::min<long>(r.top, r.bottom);
    return Box{l, t, std::max<long>(r.left, r.right) - l, std::max<long>(r.top, r.bottom) - t};
}

Box unionOf(const Box& a, const Box& b) {
    const long l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    return Box{l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t};
}

// The common part of two boxes; false when they do not overlap.
bool intersect(const Box& a, const Box& b, Box* out) {
    const long l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const long r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    if (r < l || btm < t) return false;
    *out = Box{l, t, r - l, btm - t};
    return true;
}

struct FreeTable {
    void operator()(std::uint32_t* p) const { std::free(p); }
};

} // namespace

SInt32 IntegralImageSearch(const vImage_Buffer* buffer, const Rect* rects, int count, int dx, int dy,
                           int stride, int offset) {
    if (!buffer || !rects || count < 1) return kNotFoundDisplacement;
    const std::unique_ptr<std::uint32_t, FreeTable> table(IntegralImage_color1(buffer, stride, offset));
    if (!table) return kNotFoundDisplacement;
    const std::size_t columns = buffer->width + 1;
    const std::uint32_t* I = table.get();

    Box u = boxOf(rects[0]);
    for (int i = 1; i < count; ++i) u = unionOf(u, boxOf(rects[i]));
    // The tried area: the group grown by the ranges, inside the picture less its last column and row.
    const Box grown{u.x - dx, u.y - dy, u.w + 2L * dx, u.h + 2L * dy};
    if (grown.w < 0 || grown.h < 0) return kNotFoundDisplacement;
    const Box picture{0, 0, long(buffer->width) - 1, long(buffer->height) - 1};
    Box s;
    if (picture.w < 0 || picture.h < 0 || !intersect(grown, picture, &s)) return kNotFoundDisplacement;

    const long vyFirst = s.y - u.y, vyLast = s.bottom() - u.bottom();
    const long vxFirst = s.x - u.x, vxLast = s.right() - u.right();
    if (vyFirst > vyLast) return kNotFoundDisplacement;

    const auto at = [&](long row, long column) {
        return I[std::size_t(row) * columns + std::size_t(column)];
    };
    std::uint32_t best = 0;
    SInt32 found = kNotFoundDisplacement;
    for (long vy = vyFirst; vy <= vyLast; ++vy) {
        for (long vx = vxFirst; vx <= vxLast; ++vx) {
            std::uint32_t score = 0;
            for (int i = 0; i < count; ++i) {
                const Rect& r = rects[i];
                const long t = r.top + vy, l = r.left + vx;
                const long w = long(r.right) - r.left, h = long(r.bottom) - r.top;
                score += at(t + h, l + w) - at(t, l + w) - at(t + h, l) + at(t, l);
            }
            // Only a strictly larger score replaces the best: ties keep the earliest in scan order.
            if (score > best) {
                best = score;
                found = makeDisplacement(SInt16(vx), SInt16(vy));
            }
        }
    }
    return found;
}
