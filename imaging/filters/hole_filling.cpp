// Hole filling and symmetry.
#include "imaging/filters/hole_filling.h"

#include <algorithm>
#include <cstddef>

#include "imaging/pixels/pixel_area.h"

using q7n::px::PixelArea;

namespace {

// One line of pixels of an area (a row or a column): its first pixel and the byte step to the next.
// Lines are walked with a stepped pointer and the matching and filling inlined, since these loops
// run on every marker search.
struct Line {
    UInt8* first;
    std::ptrdiff_t step;
    int count;
    bool deep;
    UInt32 get(int i) const {
        const UInt8* p = first + std::ptrdiff_t(i) * step;
        return deep ? load32(p) : load16(p);
    }
    void set(int i, UInt32 value) const {
        UInt8* p = first + std::ptrdiff_t(i) * step;
        if (deep)
            store32(p, value);
        else
            store16(p, UInt16(value));
    }
};

// Calls f for every row, then every column, of the area.
template <class F> long eachLine(const PixelArea& a, const F& f) {
    if (a.empty()) return 0;
    const bool deep = a.pb.depth == 32;
    const std::ptrdiff_t pixel = a.pb.pixBytes, row = a.pb.rowBytes;
    long n = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v) n += f(Line{a.at(a.r.left, v), pixel, a.width(), deep});
    for (int h = a.r.left; h < a.r.right; ++h) n += f(Line{a.at(h, a.r.top), row, a.height(), deep});
    return n;
}

// One line: gaps between two matching pixels get the fill value.
template <class Match> long fillLine(const Line& line, const Match& matches, UInt32 value) {
    long filled = 0;
    int last = -1;
    for (int i = 0; i < line.count; ++i) {
        if (!matches(line.get(i))) continue;
        for (int k = last + 1; last >= 0 && k < i; ++k) {
            line.set(k, value);
            ++filled;
        }
        last = i;
    }
    return filled;
}

template <class Match> long fillHoles(const PixelArea& a, const Match& matches, UInt32 value) {
    return eachLine(a, [&](const Line& line) { return fillLine(line, matches, value); });
}

// One line with the selective rule: a gap closed by a right run that ends at another pixel is
// filled when shorter than min(maxGap, percent of both runs); the right run then opens the next
// gap. A right run that reaches the line's end closes nothing.
template <class Match>
long fillLineSelective(const Line& line, const Match& matches, UInt32 value, long percent, long maxGap) {
    enum { kBefore, kLeftRun, kGap, kRightRun } state = kBefore;
    long filled = 0, leftRun = 0, gap = 0, rightRun = 0;
    int gapStart = 0;
    for (int i = 0; i < line.count; ++i) {
        const bool m = matches(line.get(i));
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
                for (int k = gapStart; k < gapStart + gap; ++k) line.set(k, value);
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

template <class Match>
long fillHolesSelective(const PixelArea& a, const Match& matches, UInt32 value, long percent, long maxGap) {
    return eachLine(
        a, [&](const Line& line) { return fillLineSelective(line, matches, value, percent, maxGap); });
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
