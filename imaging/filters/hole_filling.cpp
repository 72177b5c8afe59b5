// Hole filling and symmetry.
#include "imaging/filters/hole_filling.h"

#include <algorithm>
#include <functional>

#include "imaging/pixels/pixel_area.h"

using q7n::px::PixelArea;

namespace {

// One line of pixels: gaps between two matching pixels get the fill value.
long fillLine(int count, const std::function<bool(int)>& matches, const std::function<void(int)>& fill) {
    long filled = 0;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (!matches(i)) continue;
        for (int k = last + 1; last >= 0 && k < i; ++k) {
            fill(k);
            ++filled;
        }
        last = i;
    }
    return filled;
}

long fillHoles(const PixelArea& a, const std::function<bool(UInt32)>& matches, UInt32 value) {
    long n = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        n += fillLine(
            a.r.right - a.r.left, [&](int i) { return matches(a.get(a.r.left + i, v)); },
            [&](int i) { a.set(a.r.left + i, v, value); });
    for (int h = a.r.left; h < a.r.right; ++h)
        n += fillLine(
            a.r.bottom - a.r.top, [&](int i) { return matches(a.get(h, a.r.top + i)); },
            [&](int i) { a.set(h, a.r.top + i, value); });
    return n;
}

// One line with the selective rule: a gap closed by a right run that ends at another pixel is
// filled when shorter than min(maxGap, percent of both runs); the right run then opens the next
// gap. A right run that reaches the line's end closes nothing.
long fillLineSelective(int count, const std::function<bool(int)>& matches,
                       const std::function<void(int)>& fill, long percent, long maxGap) {
    enum { kBefore, kLeftRun, kGap, kRightRun } state = kBefore;
    long filled = 0, leftRun = 0, gap = 0, rightRun = 0;
    int gapStart = 0;
    for (int i = 0; i < count; ++i) {
        const bool m = matches(i);
        switch (state) {
        case kBefore:
            if (m) {
                state = kLeftRun;
                leftRun = 1;
            }
            break;
        case kLeftRun:
            if (m) {
                ++leftRun;
            } else {
                state = kGap;
                gapStart = i;
                gap = 1;
            }
            break;
        case kGap:
            if (m) {
                state = kRightRun;
                rightRun = 1;
            } else {
                ++gap;
            }
            break;
        case kRightRun:
            if (m) {
                ++rightRun;
                break;
            }
            if (gap < std::min(maxGap, percent * (leftRun + rightRun) / 100)) {
                for (int k = gapStart; k < gapStart + gap; ++k) fill(k);
                filled += gap;
            }
            leftRun = rightRun;
            state = kGap;
            gapStart = i;
            gap = 1;
            break;
        }
    }
    return filled;
}

long fillHolesSelective(const PixelArea& a, const std::function<bool(UInt32)>& matches, UInt32 value,
                        long percent, long maxGap) {
    long n = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        n += fillLineSelective(
            a.r.right - a.r.left, [&](int i) { return matches(a.get(a.r.left + i, v)); },
            [&](int i) { a.set(a.r.left + i, v, value); }, percent, maxGap);
    for (int h = a.r.left; h < a.r.right; ++h)
        n += fillLineSelective(
            a.r.bottom - a.r.top, [&](int i) { return matches(a.get(h, a.r.top + i)); },
            [&](int i) { a.set(h, a.r.top + i, value); }, percent, maxGap);
    return n;
}

} // namespace

long Anaume(PixMapHandle map, Rect rect, short colour) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a) || a.pb.depth != 16) return 0;
    const UInt32 c = UInt16(colour);
    return fillHoles(
        a, [c](UInt32 p) { return p == c; }, c);
}

long Anaume32(PixMapHandle map, Rect rect, unsigned long colour) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a) || a.pb.depth != 32) return 0;
    const UInt32 rgb = UInt32(colour) & 0x00FFFFFFu;
    return fillHoles(
        a, [rgb](UInt32 p) { return (p & 0x00FFFFFFu) == rgb; }, 0xFF000000u | rgb);
}

void Symmetric(PixMapHandle map, Rect rect, short foreground, short background) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const UInt32 fg = a.pb.depth == 32 ? _16to32(foreground) : UInt16(foreground);
    const UInt32 bg = a.pb.depth == 32 ? _16to32(background) : UInt16(background);
    int top = 32000, left = 32000, bottom = 0, right = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            if (a.get(h, v) == fg) {
                top = std::min(top, v);
                left = std::min(left, h);
                bottom = std::max(bottom, v + 1);
                right = std::max(right, h + 1);
            }
    if (bottom <= top || right <= left) return;
    for (int v = top; v < bottom; ++v) {
        int count = 0;
        for (int h = left; h < right; ++h) count += a.get(h, v) == fg;
        for (int h = left; h < right; ++h) a.set(h, v, bg);
        const int start = left + (right - count - left) / 2;
        for (int h = start; h < start + count; ++h) a.set(h, v, fg);
    }
    for (int h = left; h < right; ++h) {
        int count = 0;
        for (int v = top; v < bottom; ++v) count += a.get(h, v) == fg;
        for (int v = top; v < bottom; ++v) a.set(h, v, bg);
        const int start = top + (bottom - count - top) / 2;
        for (int v = start; v < start + count; ++v) a.set(h, v, fg);
    }
}

long Anaume(PixMapHandle map, Rect rect, short colour, long percent, long maxGap) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a) || a.pb.depth != 16) return 0;
    const UInt32 c = UInt16(colour);
    return fillHolesSelective(
        a, [c](UInt32 p) { return p == c; }, c, percent, maxGap);
}

long Anaume32(PixMapHandle map, Rect rect, unsigned long colour, long percent, long maxGap) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a) || a.pb.depth != 32) return 0;
    const UInt32 rgb = UInt32(colour) & 0x00FFFFFFu;
    return fillHolesSelective(
        a, [rgb](UInt32 p) { return (p & 0x00FFFFFFu) == rgb; }, 0xFF000000u | rgb, percent, maxGap);
}
