// Connected-group labelling: the row scan that seeds groups, the scanline seed fill and the
// dropping of groups outside the size limits.
//
// Invariants: a pixel's label is written once by the fill that reaches it and changed afterwards
// only when its group is dropped as too small (back to 0). The fill never revisits a labelled
// pixel, so each pixel is filled once per group it joins, and its neighbours in the rows above and
// below are looked at a bounded number of times. The colour test is a table look-up per channel
// (range test) or one 32-bit comparison (exact colour): no allocation and no branch per channel.
#include "checks/stampkinds/labeling.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace q7n::stampkinds {
namespace {

constexpr UInt8 kBlack[4] = {255, 0, 0, 0};

// The range test as three tables of 256 entries, 1 where the byte lies in the channel's range.
struct RangeMatch {
    UInt8 red[256];
    UInt8 green[256];
    UInt8 blue[256];

    RangeMatch(LabelChannelRange r, LabelChannelRange g, LabelChannelRange b) {
        fill(red, r);
        fill(green, g);
        fill(blue, b);
    }
    static void fill(UInt8* table, LabelChannelRange range) {
        const long low = long(range.location) - range.length, high = long(range.location) + range.length;
        for (long v = 0; v < 256; ++v) table[v] = UInt8(v >= low && v <= high ? 1 : 0);
    }
    bool operator()(const UInt8* p) const { return (red[p[1]] & green[p[2]] & blue[p[3]]) != 0; }
};

// The exact-colour test: all four bytes equal one opaque pure colour.
struct ExactMatch {
    std::uint32_t word = 0;

    explicit ExactMatch(const UInt8 colour[4]) { std::memcpy(&word, colour, 4); }
    bool operator()(const UInt8* p) const {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v == word;
    }
};

// The colour the lengths name in the exact-colour test; false for lengths that name none.
bool exactColourOf(LabelChannelRange r, LabelChannelRange g, LabelChannelRange b, UInt8 out[4]) {
    const int lengths = (r.length == 1   ? 4
                         : r.length == 0 ? 0
                                         : 8) |
                        (g.length == 1   ? 2
                         : g.length == 0 ? 0
                                         : 8) |
                        (b.length == 1   ? 1
                         : b.length == 0 ? 0
                                         : 8);
    out[0] = 255;
    switch (lengths) {
    case 4:
        out[1] = 255, out[2] = 0, out[3] = 0;
        return true;
    case 2:
        out[1] = 0, out[2] = 255, out[3] = 0;
        return true;
    case 1:
        out[1] = 0, out[2] = 0, out[3] = 255;
        return true;
    case 7:
        out[1] = 255, out[2] = 255, out[3] = 255;
        return true;
    default:
        return false;
    }
}

// One pending stretch of the fill: a matching, unlabelled pixel of a row next to a filled run.
struct FillSeed {
    SInt32 x;
    SInt32 y;
};

// Everything one fill needs about the image, and what it gathers.
struct FillTarget {
    UInt8* pixels;
    std::size_t rowBytes;
    long width;
    long height;
    UInt16* labels;
    const UInt8* marker; // null: pixels are not marked
};

struct FillResult {
    long left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left when nothing filled
    long count = 0;
    bool overflow = false;
    FillSums sums;
};

inline void applyMarker(UInt8* p, const UInt8* marker) {
    if (!marker || marker[0] == 0) return;
    p[0] = marker[0];
    if (marker[0] == 255) p[1] = marker[1], p[2] = marker[2], p[3] = marker[3];
}

// The fill of the group around (x, y); stack is the caller's, empty on entry and on return.
template <class Match>
FillResult fillGroup(const FillTarget& t, const Match& match, UInt16 label, long x, long y,
                     std::vector<FillSeed>& stack) {
    FillResult res;
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return res;
    auto pixel = [&](long px, long py) {
        return t.pixels + std::size_t(py) * t.rowBytes + std::size_t(px) * 4;
    };
    auto open = [&](long px, long py) { return t.labels[py * t.width + px] == 0 && match(pixel(px, py)); };
    if (!open(x, y)) return res;
    res.left = x, res.right = x, res.top = y, res.bottom = y;
    std::uint64_t sumR = 0, sumG = 0, sumB = 0;
    stack.clear();
    stack.push_back(FillSeed{SInt32(x), SInt32(y)});
    while (!stack.empty()) {
        const FillSeed s = stack.back();
        stack.pop_back();
        if (!open(s.x, s.y)) continue; // filled meanwhile through another stretch
        UInt16* row = t.labels + std::size_t(s.y) * std::size_t(t.width);
        UInt8* base = t.pixels + std::size_t(s.y) * t.rowBytes;
        long l = s.x, r = s.x;
        while (l > 0 && row[l - 1] == 0 && match(base + (l - 1) * 4)) --l;
        while (r < t.width - 1 && row[r + 1] == 0 && match(base + (r + 1) * 4)) ++r;
        for (long i = l; i <= r; ++i) {
            UInt8* p = base + i * 4;
            row[i] = label;
            sumR += p[1], sumG += p[2], sumB += p[3];
            applyMarker(p, t.marker);
        }
        res.count += r - l + 1;
        res.left = std::min(res.left, l), res.right = std::max(res.right, r);
        res.top = std::min(res.top, long(s.y)), res.bottom = std::max(res.bottom, long(s.y));
        const long from = std::max(l - 1, 0L), to = std::min(r + 1, t.width - 1);
        for (const long ny : {long(s.y) - 1, long(s.y) + 1}) {
            if (ny < 0 || ny >= t.height) continue;
            const UInt16* nrow = t.labels + std::size_t(ny) * std::size_t(t.width);
            const UInt8* nbase = t.pixels + std::size_t(ny) * t.rowBytes;
            for (long i = from; i <= to;) {
                if (nrow[i] != 0 || !match(nbase + i * 4)) {
                    ++i;
                    continue;
                }
                if (stack.size() >= std::size_t(kFillStackEntries)) {
                    std::fputs("ColorFill StackOver\n", stderr);
                    res.overflow = true;
                    stack.clear();
                    res.sums = FillSums{double(sumR), double(sumG), double(sumB)};
                    return res;
                }
                stack.push_back(FillSeed{SInt32(i), SInt32(ny)});
                while (i <= to && nrow[i] == 0 && match(nbase + i * 4)) ++i;
            }
        }
    }
    res.sums = FillSums{double(sumR), double(sumG), double(sumB)};
    return res;
}

NSRect rectOf(const FillResult& f) {
    if (f.right < f.left) return NSRect{};
    return NSMakeRect(float(f.left), float(f.top), float(f.right - f.left + 1), float(f.bottom - f.top + 1));
}

bool usable(const vImage_Buffer* image) {
    return image && image->data && image->width > 0 && image->height > 0 &&
           image->rowBytes >= image->width * 4 &&
           image->width <= vImagePixelCount(std::numeric_limits<SInt32>::max()) &&
           image->height <= vImagePixelCount(std::numeric_limits<SInt32>::max());
}

FillTarget targetOf(vImage_Buffer* image, UInt16* labels, const UInt8* marker) {
    return FillTarget{static_cast<UInt8*>(image->data),
                      image->rowBytes,
                      long(image->width),
                      long(image->height),
                      labels,
                      marker};
}

// Paints black the pixels of the rectangle that carry the label; with clearLabels their labels go
// back to 0.
void paintGroupBlack(const FillTarget& t, const FillResult& f, UInt16 label, bool clearLabels) {
    for (long y = f.top; y <= f.bottom; ++y) {
        UInt16* row = t.labels + std::size_t(y) * std::size_t(t.width);
        UInt8* base = t.pixels + std::size_t(y) * t.rowBytes;
        for (long x = f.left; x <= f.right; ++x) {
            if (row[x] != label) continue;
            std::memcpy(base + x * 4, kBlack, 4);
            if (clearLabels) row[x] = 0;
        }
    }
}

template <class Match>
LabelGroups labelAll(const FillTarget& t, const Match& match, int smallestKept, int largestKept,
                     float* sums) {
    LabelGroups groups;
    groups.reserve(kLabelGroupCapacity);
    std::vector<FillSeed> stack;
    stack.reserve(1024);
    // Labels are 16-bit and 0 means "not labelled": after 65,535 labels no group can be told
    // apart any more, so the scan stops there rather than wrap to a label already in use.
    long next = 1;
    for (long y = 0; y < t.height && next <= 0xFFFF; ++y) {
        const UInt16* row = t.labels + std::size_t(y) * std::size_t(t.width);
        const UInt8* base = t.pixels + std::size_t(y) * t.rowBytes;
        for (long x = 0; x < t.width; ++x) {
            if (row[x] != 0 || !match(base + x * 4)) continue;
            const UInt16 label = UInt16(next);
            const FillResult f = fillGroup(t, match, label, x, y, stack);
            if (f.count <= smallestKept || f.overflow) {
                paintGroupBlack(t, f, label, true);
                continue;
            }
            if (largestKept != 0 && f.count > largestKept) {
                paintGroupBlack(t, f, label, false);
                ++next;
            } else {
                groups.push_back(LabelGroup{rectOf(f), SInt32(f.count), SInt32(label), 0});
                if (sums) {
                    sums[0] += float(f.count);
                    sums[1] += float(f.sums.red);
                    sums[2] += float(f.sums.green);
                    sums[3] += float(f.sums.blue);
                }
                ++next;
            }
            if (next > 0xFFFF) break;
        }
    }
    return groups;
}

} // namespace

Rect labelGroupRect(const NSRect& rect) {
    const auto top = SInt16(rect.origin.y), left = SInt16(rect.origin.x);
    return Rect{top, left, SInt16(top + SInt16(rect.size.height)), SInt16(left + SInt16(rect.size.width))};
}

LabelGroups labeling_Group(vImage_Buffer* image, LabelChannelRange red, LabelChannelRange green,
                           LabelChannelRange blue, const UInt8* marker, int smallestKept, int largestKept,
                           float* sums, UInt16* labelMap, LabelColourTest test) {
    if (!usable(image)) return {};
    std::vector<UInt16> own;
    if (!labelMap) {
        own.assign(image->width * image->height, 0);
        labelMap = own.data();
    }
    const FillTarget t = targetOf(image, labelMap, marker);
    if (test == LabelColourTest::ExactColour) {
        UInt8 colour[4];
        if (!exactColourOf(red, green, blue, colour)) return {};
        return labelAll(t, ExactMatch(colour), smallestKept, largestKept, sums);
    }
    return labelAll(t, RangeMatch(red, green, blue), smallestKept, largestKept, sums);
}

NSRect vImage_Fill_Group(vImage_Buffer* image, UInt16* labelMap, UInt16 label, long seedX, long seedY,
                         LabelChannelRange red, LabelChannelRange green, LabelChannelRange blue,
                         const UInt8* marker, long* count, bool* overflow, FillSums* sums,
                         LabelColourTest test) {
    FillResult f;
    if (usable(image) && labelMap && label != 0) {
        const FillTarget t = targetOf(image, labelMap, marker);
        std::vector<FillSeed> stack;
        UInt8 colour[4];
        if (test == LabelColourTest::Ranges)
            f = fillGroup(t, RangeMatch(red, green, blue), label, seedX, seedY, stack);
        else if (exactColourOf(red, green, blue, colour))
            f = fillGroup(t, ExactMatch(colour), label, seedX, seedY, stack);
    }
    if (count) *count = f.count;
    if (overflow) *overflow = f.overflow;
    if (sums) *sums = f.sums;
    return rectOf(f);
}

} // namespace q7n::stampkinds
