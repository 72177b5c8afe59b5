// Connected-group labelling: the row scan that seeds groups, the scanline seed fill and the
// dropping of groups outside the size limits.
//
// Invariants: a pixel's label is written once by the fill that reaches it and changed afterwards
// only when its group is dropped as too small (back to 0). The labelling first works out, in one
// pass that runs on vectors, one "open" byte per pixel (unlabelled and passing the colour test);
// a fill closes the bytes of the pixels it labels, and a dropped group's pixels, now black, open
// again only when black passes the test. So the scan skips closed pixels eight at a time, the
// fill looks at each pixel's neighbours in the rows above and below a bounded number of times and
// reads no pixel (the marker and the sums wait for one pass in row order at the end: a fill jumps
// from row to row, and reading the picture there cost more than all the rest). A lone fill
// (vImage_Fill_Group) asks the label map and the colour test directly and marks as it goes.
#include "imaging/labelling/colour_groups.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace q7n::labelling {
namespace {

constexpr UInt8 kBlack[4] = {255, 0, 0, 0};

// The range test: byte - low <= high - low in unsigned bytes, for each channel; a range that lies
// wholly outside 0..255 passes nothing.
struct RangeMatch {
    UInt8 low[3]{};
    UInt8 span[3]{};
    bool none = false;

    RangeMatch(LabelChannelRange r, LabelChannelRange g, LabelChannelRange b) {
        const LabelChannelRange ranges[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            const long lo = std::max(0L, long(ranges[c].location) - ranges[c].length);
            const long hi = std::min(255L, long(ranges[c].location) + ranges[c].length);
            if (lo > hi) none = true;
            low[c] = UInt8(std::min(lo, 255L));
            span[c] = UInt8(std::max(hi - lo, 0L));
        }
    }
    // Without short cuts, so that a loop over a row can run on vectors.
    bool operator()(const UInt8* p) const {
        return !none & (UInt8(p[1] - low[0]) <= span[0]) & (UInt8(p[2] - low[1]) <= span[1]) &
               (UInt8(p[3] - low[2]) <= span[2]);
    }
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

// Which pixels a fill may take, asked pixel by pixel: unlabelled and passing the colour test. A
// lone fill asks the label map and the picture.
template <class Match> struct DirectOpen {
    const FillTarget& t;
    const Match& match;
    bool operator()(long x, long y) const {
        return t.labels[std::size_t(y) * std::size_t(t.width) + std::size_t(x)] == 0 &&
               match(t.pixels + std::size_t(y) * t.rowBytes + std::size_t(x) * 4);
    }
    void close(long, long) const {}
    static constexpr bool kTouchesPixels = true;
};

// The labelling's state byte of a pixel: kOpen when it is unlabelled and passes the colour test
// (worked out for the whole picture in one pass first); kTaken once a fill has labelled it, until
// its group is dropped; kBlackened for a group too large. The marker and the sums are applied in
// one pass over the picture at the end, to the pixels still kTaken: the fill itself reads no
// pixel, so it touches only the label map and these bytes.
enum : UInt8 { kClosed = 0, kOpen = 1, kTaken = 2, kBlackened = 4 };

struct ByteOpen {
    UInt8* state;
    long width;
    bool operator()(long x, long y) const {
        return state[std::size_t(y) * std::size_t(width) + std::size_t(x)] == kOpen;
    }
    void close(long x, long y) const { state[std::size_t(y) * std::size_t(width) + std::size_t(x)] = kTaken; }
    static constexpr bool kTouchesPixels = false;
};

// The fill of the group around (x, y); stack is the caller's, empty on entry and on return.
template <class Open>
FillResult fillGroup(const FillTarget& t, const Open& open, UInt16 label, long x, long y,
                     std::vector<FillSeed>& stack) {
    FillResult res;
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return res;
    if (!open(x, y)) return res;
    res.left = x, res.right = x, res.top = y, res.bottom = y;
    std::uint64_t sumR = 0, sumG = 0, sumB = 0;
    stack.clear();
    stack.push_back(FillSeed{SInt32(x), SInt32(y)});
    while (!stack.empty()) {
        const FillSeed s = stack.back();
        stack.pop_back();
        const long sy = s.y;
        if (!open(s.x, sy)) continue; // filled meanwhile through another stretch
        UInt16* row = t.labels + std::size_t(sy) * std::size_t(t.width);
        UInt8* base = t.pixels + std::size_t(sy) * t.rowBytes;
        long l = s.x, r = s.x;
        while (l > 0 && open(l - 1, sy)) --l;
        while (r < t.width - 1 && open(r + 1, sy)) ++r;
        for (long i = l; i <= r; ++i) {
            row[i] = label;
            open.close(i, sy);
            if constexpr (Open::kTouchesPixels) {
                UInt8* p = base + i * 4;
                sumR += p[1], sumG += p[2], sumB += p[3];
                applyMarker(p, t.marker);
            }
        }
        res.count += r - l + 1;
        res.left = std::min(res.left, l), res.right = std::max(res.right, r);
        res.top = std::min(res.top, sy), res.bottom = std::max(res.bottom, sy);
        const long from = std::max(l - 1, 0L), to = std::min(r + 1, t.width - 1);
        for (const long ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= t.height) continue;
            for (long i = from; i <= to;) {
                if (!open(i, ny)) {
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
                while (i <= to && open(i, ny)) ++i;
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

bool labellable(const vImage_Buffer* image) {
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

// Paints black the pixels of the rectangle that carry the label. With clearLabels their labels go
// back to 0 and they are open again to a later group when black itself passes the colour test;
// otherwise they keep their labels and are left out of the marking.
void paintGroupBlack(const FillTarget& t, const FillResult& f, UInt16 label, bool clearLabels, UInt8* state,
                     bool blackOpen) {
    for (long y = f.top; y <= f.bottom; ++y) {
        UInt16* row = t.labels + std::size_t(y) * std::size_t(t.width);
        UInt8* stateRow = state + std::size_t(y) * std::size_t(t.width);
        UInt8* base = t.pixels + std::size_t(y) * t.rowBytes;
        for (long x = f.left; x <= f.right; ++x) {
            if (row[x] != label || stateRow[x] != kTaken) continue;
            std::memcpy(base + x * 4, kBlack, 4);
            if (clearLabels) {
                row[x] = 0;
                stateRow[x] = blackOpen ? kOpen : kClosed;
            } else {
                stateRow[x] = kBlackened;
            }
        }
    }
}

// The marker and the colour sums over the pixels of the kept groups.
void markKept(const FillTarget& t, const UInt8* state, float* sums) {
    const bool marking = t.marker && t.marker[0] != 0;
    if (!marking && !sums) return;
    std::uint64_t sumR = 0, sumG = 0, sumB = 0;
    for (long y = 0; y < t.height; ++y) {
        const UInt8* stateRow = state + std::size_t(y) * std::size_t(t.width);
        UInt8* base = t.pixels + std::size_t(y) * t.rowBytes;
        for (long x = 0; x < t.width; ++x) {
            if (stateRow[x] != kTaken) continue;
            UInt8* p = base + x * 4;
            sumR += p[1], sumG += p[2], sumB += p[3];
            if (marking) applyMarker(p, t.marker);
        }
    }
    if (sums) {
        sums[1] += float(sumR);
        sums[2] += float(sumG);
        sums[3] += float(sumB);
    }
}

// One row of the open bytes: 1 where the pixel is unlabelled and passes the colour test.
template <class Match>
void openRow(const Match& match, const UInt8* base, const UInt16* labels, UInt8* open, long width) {
    for (long x = 0; x < width; ++x) open[x] = UInt8(match(base + x * 4) & (labels[x] == 0));
    static_assert(kOpen == 1);
}

// The next open pixel of the row at or after x; width when none. Only kOpen has bit 0 set.
long nextOpen(const UInt8* state, long x, long width) {
    constexpr std::uint64_t kOpenBits = 0x0101010101010101ull;
    while (x < width && (x & 7) != 0 && state[x] != kOpen) ++x;
    while (x + 8 <= width) {
        std::uint64_t eight;
        std::memcpy(&eight, state + x, 8);
        if ((eight & kOpenBits) != 0) break;
        x += 8;
    }
    while (x < width && state[x] != kOpen) ++x;
    return x;
}

template <class Match>
LabelGroups labelAll(const FillTarget& t, const Match& match, int smallestKept, int largestKept,
                     float* sums) {
    LabelGroups groups;
    groups.reserve(kLabelGroupCapacity);
    std::vector<UInt8> openBytes(std::size_t(t.width) * std::size_t(t.height));
    for (long y = 0; y < t.height; ++y) {
        const std::size_t at = std::size_t(y) * std::size_t(t.width);
        openRow(match, t.pixels + std::size_t(y) * t.rowBytes, t.labels + at, openBytes.data() + at, t.width);
    }
    const ByteOpen open{openBytes.data(), t.width};
    const bool blackOpen = match(kBlack);
    std::vector<FillSeed> stack;
    stack.reserve(1024);
    // Labels are 16-bit and 0 means "not labelled": after 65,535 labels no group can be told
    // apart any more, so the scan stops there rather than wrap to a label already in use.
    long next = 1;
    for (long y = 0; y < t.height && next <= 0xFFFF; ++y) {
        const UInt8* openRowBytes = openBytes.data() + std::size_t(y) * std::size_t(t.width);
        for (long x = nextOpen(openRowBytes, 0, t.width); x < t.width;
             x = nextOpen(openRowBytes, x + 1, t.width)) {
            const UInt16 label = UInt16(next);
            const FillResult f = fillGroup(t, open, label, x, y, stack);
            if (f.count <= smallestKept || f.overflow) {
                paintGroupBlack(t, f, label, true, openBytes.data(), blackOpen);
                continue;
            }
            if (largestKept != 0 && f.count > largestKept) {
                paintGroupBlack(t, f, label, false, openBytes.data(), blackOpen);
            } else {
                groups.push_back(LabelGroup{rectOf(f), SInt32(f.count), SInt32(label), 0});
                if (sums) sums[0] += float(f.count);
            }
            if (++next > 0xFFFF) break;
        }
    }
    markKept(t, openBytes.data(), sums);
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
    if (!labellable(image)) return {};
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
    if (labellable(image) && labelMap && label != 0) {
        const FillTarget t = targetOf(image, labelMap, marker);
        std::vector<FillSeed> stack;
        UInt8 colour[4];
        if (test == LabelColourTest::Ranges) {
            const RangeMatch match(red, green, blue);
            f = fillGroup(t, DirectOpen<RangeMatch>{t, match}, label, seedX, seedY, stack);
        } else if (exactColourOf(red, green, blue, colour)) {
            const ExactMatch match(colour);
            f = fillGroup(t, DirectOpen<ExactMatch>{t, match}, label, seedX, seedY, stack);
        }
    }
    if (count) *count = f.count;
    if (overflow) *overflow = f.overflow;
    if (sums) *sums = f.sums;
    return rectOf(f);
}

} // namespace q7n::labelling
