// The largest block of a colour.
#include "imaging/fill/block_finding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

#include "imaging/fill/color_markers.h"
#include "imaging/fill/image_regions.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/base/not_yet.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"

using q7n::px::PixelArea;

namespace {

struct Block {
    long area = 0;
    Point seed{};
    Rect bounds{};
};

// Paints the 8-connected pixels of the seed's value inside the area with value; the painted
// count and bounds (right and bottom exclusive) come back in the block.
void fill8(const PixelArea& a, int h, int v, UInt32 value, Block& b) {
    const UInt32 target = a.get(h, v);
    b = Block{0, Point{short(v), short(h)}, Rect{short(v), short(h), short(v + 1), short(h + 1)}};
    if (target == value) return;
    std::vector<Point> stack{Point{short(v), short(h)}};
    a.set(h, v, value);
    while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        ++b.area;
        b.bounds.top = std::min(b.bounds.top, p.v);
        b.bounds.left = std::min(b.bounds.left, p.h);
        b.bounds.bottom = std::max<short>(b.bounds.bottom, short(p.v + 1));
        b.bounds.right = std::max<short>(b.bounds.right, short(p.h + 1));
        for (int dv = -1; dv <= 1; ++dv)
            for (int dh = -1; dh <= 1; ++dh) {
                const int x = p.h + dh, y = p.v + dv;
                if (x < a.r.left || x >= a.r.right || y < a.r.top || y >= a.r.bottom) continue;
                if (a.get(x, y) != target) continue;
                a.set(x, y, value);
                stack.push_back(Point{short(y), short(x)});
            }
    }
}

} // namespace

long GetLargeBlock(PixMapHandle map, Rect* rect, short colour) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    UInt32 target, white;
    if (a.pb.depth == 16) {
        static constexpr UInt32 kPure[3] = {0x7C00, 0x03E0, 0x001F};
        target = colour >= 0 && colour <= 2 ? kPure[colour] : UInt16(colour);
        white = 0x7FFF;
    } else {
        static constexpr UInt32 kPure[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
        target = colour >= 0 && colour <= 2 ? kPure[colour] : 0;
        white = 0xFFFFFFFFu;
    }
    FillList blocks;
    if (target != white)
        for (int v = a.r.top; v < a.r.bottom; ++v)
            for (int h = a.r.left; h < a.r.right; ++h)
                if (a.get(h, v) == target) {
                    Block b;
                    fill8(a, h, v, white, b);
                    blocks.AddNode(std::make_unique<FillNode>(b.area, h, v, b.bounds).release());
                }
    if (blocks.GetNumOfNode() == 0) return 0;
    // The first largest walking from the block found last.
    auto* best = static_cast<FillNode*>(blocks.GetNode(0));
    for (CNode* n = blocks.GetNode(0); n; n = blocks.NextNode(n))
        if (static_cast<FillNode*>(n)->area > best->area) best = static_cast<FillNode*>(n);
    for (CNode* n = blocks.GetNode(0); n; n = blocks.NextNode(n)) {
        const auto* other = static_cast<FillNode*>(n);
        if (other == best) continue;
        Block ignored;
        if (a.get(other->seedH, other->seedV) == white) fill8(a, other->seedH, other->seedV, 1, ignored);
    }
    const UInt32 black = a.pb.depth == 16 ? 0 : 0xFF000000u;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            if (a.get(h, v) == 1) a.set(h, v, black);
    *rect = best->bounds;
    return best->area;
}

// ---- the block finders ----

Q7N_HOOK_BAG(q7n::imaging::BlockFindingHooks)

long PaintParamCount(PaintParamHandle h) {
    if (!h || !*h) return 0;
    return long(GetHandleSize(reinterpret_cast<Handle>(h)) / Size(sizeof(PaintParam)));
}

void DisposePaintParam(PaintParamHandle h) {
    if (!h) return;
    const long n = PaintParamCount(h);
    for (long i = 0; i < n; ++i)
        if ((*h)[i].region) DisposeRgn((*h)[i].region);
    DisposeHandle(reinterpret_cast<Handle>(h));
}

namespace {

constexpr int kBlockSeedsInUse = 16383; // a push beyond this many pending seeds overflows

[[noreturn]] void stackOver() {
    throw static_cast<const unsigned char*>(kColorFillStackOver);
}

// A pixel of a 16- or 32-bit map as it lies in memory: comparing and writing these raw words
// needs no byte order work per pixel.
template <int Bytes> struct Stored {
    using Word = std::conditional_t<Bytes == 2, UInt16, UInt32>;
    static Word of(UInt32 host) {
        UInt8 b[4];
        if constexpr (Bytes == 2)
            store16(b, UInt16(host));
        else
            store32(b, host);
        Word w;
        std::memcpy(&w, b, Bytes);
        return w;
    }
    static Word read(const UInt8* p) {
        Word w;
        std::memcpy(&w, p, Bytes);
        return w;
    }
    static void write(UInt8* p, Word w) { std::memcpy(p, &w, Bytes); }
};

UInt8* rowOf(const PixBases& pb, int v) {
    return reinterpret_cast<UInt8*>(pixAddr(&pb, 0, v));
}

// The pending seeds of the block fill, kept between fills so that a fill allocates nothing once
// the stack has grown.
std::vector<Point>& seedStack() {
    thread_local std::vector<Point> stack;
    stack.clear();
    return stack;
}

constexpr int kRowsAhead = 4;

// Asks for the cache lines of row v, columns [L, R), of a map (a hint only: nothing is read).
void prefetchRun(const PixBases& pb, int L, int R, int v, int bytes) {
    const auto* p = reinterpret_cast<const char*>(pixAddr(&pb, L, v));
    const auto* end = p + std::ptrdiff_t(R - L) * bytes;
    for (; p < end; p += 64) __builtin_prefetch(p);
    __builtin_prefetch(end - 1);
}

// The 8-connected scanline fill of the block finders: a pixel belongs to the area when it lies in
// memory as target; paintRun(L, R, v) is called for each run [L, R) of row v as it is painted, and
// must paint it.
template <int Bytes, class PaintRun>
void blockScanFill(CMyFill& f, long h, long v, typename Stored<Bytes>::Word target, PaintRun paintRun) {
    using S = Stored<Bytes>;
    const Rect lim = f.clippedLimit();
    std::vector<Point>& stack = seedStack();
    stack.push_back(Point{short(v), short(h)});
    const int c8 = f.connect8 ? 1 : 0;
    const auto in = [target](const UInt8* row, int x) { return S::read(row + x * Bytes) == target; };
    while (!stack.empty()) {
        const Point s = stack.back();
        stack.pop_back();
        const int cv = s.v, ch = s.h;
        if (ch < lim.left || ch >= lim.right || cv < lim.top || cv >= lim.bottom) continue;
        const UInt8* row = rowOf(f.pb, cv);
        if (!in(row, ch)) continue;
        int L = ch, R = ch + 1;
        while (L > lim.left && in(row, L - 1)) --L;
        while (R < lim.right && in(row, R)) ++R;
        paintRun(L, R, cv);
        f.widen(L, cv);
        f.widen(R - 1, cv);
        f.count += R - L;
        const int x0 = std::max<int>(L - c8, lim.left), x1 = std::min<int>(R + c8, lim.right);
        // The fill mostly walks down a block a row at a time, and a row further down is rarely in
        // the cache yet: ask for the next rows' lines early.
        for (int ahead = 2; ahead <= kRowsAhead; ++ahead)
            if (cv + ahead < lim.bottom) prefetchRun(f.pb, x0, x1, cv + ahead, Bytes);
        for (int nv : {cv - 1, cv + 1}) {
            if (nv < lim.top || nv >= lim.bottom) continue;
            const UInt8* next = rowOf(f.pb, nv);
            bool seeded = false;
            for (int x = x0; x < x1; ++x) {
                if (!in(next, x)) {
                    seeded = false;
                    continue;
                }
                if (seeded) continue;
                if (int(stack.size()) >= kBlockSeedsInUse) stackOver();
                stack.push_back(Point{short(nv), short(x)});
                seeded = true;
            }
        }
    }
}

// Whether a pixel carries the fill's mark: a set alpha byte (32 bits) or top bit (16 bits), both
// the first byte in memory.
template <int Bytes> bool markedAt(const UInt8* p) {
    return Bytes == 4 ? p[0] != 0 : (p[0] & 0x80) != 0;
}

// The pixels of the second image in row v, columns [L, R), that lie in memory as want.
template <int Bytes> long agreeing(const PixBases& second, int L, int R, int v, UInt32 wantHost) {
    const Rect& b = second.bounds;
    if (!second.baseAddr || v < b.top || v >= b.bottom) return 0;
    L = std::max<int>(L, b.left);
    R = std::min<int>(R, b.right);
    long n = 0;
    if (second.depth == Bytes * 8) {
        const auto want = Stored<Bytes>::of(wantHost);
        const UInt8* p = reinterpret_cast<const UInt8*>(pixAddr(&second, L, v));
        for (int x = L; x < R; ++x, p += Bytes) n += Stored<Bytes>::read(p) == want;
        return n;
    }
    // A second image of another depth: its pixels one by one, as host values.
    PixelArea s;
    s.pb = second;
    for (int x = L; x < R; ++x) n += s.get(x, v) == wantHost;
    return n;
}

} // namespace

CFillSmallCutDubleBuufer::~CFillSmallCutDubleBuufer() = default;

void CFillSmallCutDubleBuufer::myFill16(long h, long v) {
    fillBlock(h, v);
}

void CFillSmallCutDubleBuufer::myFill32(long h, long v) {
    fillBlock(h, v);
}

namespace {

// The filtering fill of one depth (Bytes per pixel): the fill itself, the checks of the painted
// block, the closing of short gaps and the cut of a rejected block.
template <int Bytes> void filterBlock(CFillSmallCutDubleBuufer& f, long h, long v) {
    using S = Stored<Bytes>;
    constexpr bool deep = Bytes == 4;
    f.count = 0;
    f.coincidence = 0;
    f.rejectFlags = 0;
    const PixBases& pb = f.pb;
    const UInt32 target = deep ? (f.targetColor32 & 0x00FFFFFFu) : f.targetColor16;
    const UInt32 secondTarget = deep ? (f.targetColor32 | 0xFF000000u) : f.targetColor16;
    const auto paint = S::of(deep ? f.fillColor32 : UInt32(f.fillColor16 | 0x8000));
    const PixBases& second = f.secondBases;
    blockScanFill<Bytes>(f, h, v, S::of(target), [&](int L, int R, int y) {
        f.coincidence += SInt32(agreeing<Bytes>(second, L, R, y, secondTarget));
        if (second.baseAddr && second.depth == Bytes * 8)
            for (int ahead = 2; ahead <= kRowsAhead; ++ahead) {
                const Rect& sb = second.bounds;
                const int sl = std::max<int>(L, sb.left), sr = std::min<int>(R, sb.right);
                if (y + ahead >= sb.top && y + ahead < sb.bottom && sl < sr)
                    prefetchRun(second, sl, sr, y + ahead, Bytes);
            }
        UInt8* p = rowOf(pb, y) + L * Bytes;
        for (int x = L; x < R; ++x, p += Bytes) S::write(p, paint);
    });
    const Rect& fr = f.fillRect;
    const Rect B{fr.top, fr.left, short(fr.bottom + 1), short(fr.right + 1)};
    const int w = B.right - B.left, ht = B.bottom - B.top;
    if (f.count == 0) f.rejectFlags |= kBlockNothingPainted;
    if (f.count < f.minArea) f.rejectFlags |= kBlockTooSmall;
    if (f.coincidence < f.count / 4) f.rejectFlags |= kBlockNoCoincidence;
    if (w <= 0 || ht <= 0) f.rejectFlags |= kBlockEmptyBounds;
    if (f.rejectFlags == 0) {
        const Rect& lr = f.limitRect;
        const double ratio = double(w) / double(ht);
        if (B.top < lr.top + 1 || B.left < lr.left + 1 || B.bottom > lr.bottom - 1 ||
            B.right > lr.right - 1 || w < f.minSide || ht < f.minSide)
            f.rejectFlags = kBlockSideOrBorder;
        else if (ratio > double(f.maxAspect) || ratio < 1.0 / double(f.maxAspect))
            f.rejectFlags = kBlockAspect;
        else if (double(f.count) / (double(w) * double(ht)) < 0.3)
            f.rejectFlags = kBlockSparse;
    }
    if (f.rejectFlags == 0 && f.gapFill) {
        f.coincidence = 0;
        // A run of unmarked pixels between two marked ones, shorter than the limit, is closed.
        const auto closeLine = [&](UInt8* first, std::ptrdiff_t step, int n, int limit) {
            int lastMark = -1;
            for (int i = 0; i < n; ++i) {
                if (!markedAt<Bytes>(first + i * step)) continue;
                if (lastMark >= 0 && i - lastMark - 1 > 0 && i - lastMark - 1 < limit)
                    for (int j = lastMark + 1; j < i; ++j) {
                        S::write(first + j * step, paint);
                        ++f.coincidence;
                    }
                lastMark = i;
            }
        };
        for (int y = B.top; y < B.bottom; ++y) closeLine(rowOf(pb, y) + B.left * Bytes, Bytes, w, f.rowGap);
        for (int x = B.left; x < B.right; ++x)
            closeLine(rowOf(pb, B.top) + x * Bytes, pb.rowBytes, ht, f.colGap);
        if (f.count > 0 && double(f.coincidence) / double(f.count) > double(f.maxGapPercent) / 100.0)
            f.rejectFlags = kBlockGapShare;
    }
    if (f.rejectFlags != 0) {
        const auto cut = S::of(deep ? 0xFF000001u : f.cutColor);
        Rect c;
        if (SectRect(&B, &pb.bounds, &c))
            for (int y = c.top; y < c.bottom; ++y) {
                UInt8* p = rowOf(pb, y) + c.left * Bytes;
                for (int x = c.left; x < c.right; ++x, p += Bytes)
                    if (markedAt<Bytes>(p)) S::write(p, cut);
            }
        f.coincidence = 0;
    }
}

} // namespace

void CFillSmallCutDubleBuufer::fillBlock(long h, long v) {
    if (pb.depth == 32)
        filterBlock<4>(*this, h, v);
    else
        filterBlock<2>(*this, h, v);
}

namespace {

// Sets the alpha byte of every pixel of the area.
void setAlpha(const PixelArea& a, UInt8 alpha) {
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* p = a.at(a.r.left, v);
        for (int h = a.r.left; h < a.r.right; ++h, p += 4) *p = alpha;
    }
}

// The first pixel i in [from, to) of a row that lies in memory as the stored target, or to.
int nextHitPlain(const UInt8* row, int from, int to, bool deep, UInt32 storedTarget) {
    int i = from;
    if (deep)
        while (i < to && Stored<4>::read(row + 4 * i) != storedTarget) ++i;
    else
        while (i < to && Stored<2>::read(row + 2 * i) != Stored<2>::Word(storedTarget)) ++i;
    return i;
}

// The same sixteen bytes at a time; the pixels left over, too few for a step, go the plain way so
// that nothing at or right of to is read.
int nextHitVector(const UInt8* row, int from, int to, bool deep, UInt32 storedTarget) {
    const int bytes = deep ? 4 : 2, step = 16 / bytes;
    const __m128i want = deep ? _mm_set1_epi32(int(storedTarget)) : _mm_set1_epi16(short(storedTarget));
    int i = from;
    for (; i + step <= to; i += step) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + bytes * i));
        const int hit = _mm_movemask_epi8(deep ? _mm_cmpeq_epi32(px, want) : _mm_cmpeq_epi16(px, want));
        if (hit != 0) return i + __builtin_ctz(unsigned(hit)) / bytes;
    }
    return nextHitPlain(row, i, to, deep, storedTarget);
}

// Appends an entry for a block whose pixels hold value (the region and centre come from them).
bool appendEntry(PaintParamHandle& list, PixMapHandle map, const Rect& bounds, long selector, UInt32 value,
                 SInt32 area) {
    RgnHandle region = myBitMapToRegion(map, bounds, selector);
    if (!region) return true;
    if (!list) {
        list = reinterpret_cast<PaintParamHandle>(NewHandle(0));
        if (!list) {
            DisposeRgn(region);
            return false;
        }
    }
    const long n = PaintParamCount(list);
    SetHandleSize(reinterpret_cast<Handle>(list), Size((n + 1) * long(sizeof(PaintParam))));
    if (PaintParamCount(list) != n + 1) {
        DisposeRgn(region);
        return false;
    }
    Point centre{0, 0};
    q7n::imaging::GetGravityOfValue(map, bounds, &centre, value);
    (*list)[n] = PaintParam{bounds, region, area, centre, 0, 0.0f};
    return true;
}

struct Finder {
    PixMapHandle map;
    PaintParamHandle list = nullptr;
    ~Finder() {
        if (list) DisposePaintParam(list);
    }
    PaintParamHandle release() {
        PaintParamHandle h = list;
        list = nullptr;
        return h;
    }
};

void reportOverflow() {
    q7n::reportFault("fill", "ColorFill StackOver");
}

} // namespace

PaintParamHandle FindBlockDubleBuufer(PixMapHandle map, PixMapHandle second, Rect rect, short colour,
                                      long flags) {
    const auto s = q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::get().settings();
    if (s.useSecondFinder) return FindBlockDubleBuufer2(map, second, rect, colour, flags);
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return nullptr;
    const bool deep = a.depth() == 32;
    CFillSmallCutDubleBuufer fill;
    fill.SetUp(map, &rect, 0);
    if (second && *second && (**second).baseAddr) newSetPixBaseParam(second, &fill.secondBases);
    fill.gapFill = 1;
    const SInt32 gap = (flags & 6) == 2 ? s.gapNarrow : s.gapWide;
    fill.rowGap = SInt16(gap);
    fill.colGap = SInt16(gap);
    fill.minSide = s.minSide;
    fill.maxAspect = s.maxAspect;
    fill.maxGapPercent = s.maxGapPercent;
    fill.minArea = s.minArea;
    fill.cutColor = 1;
    fill.connect8 = 1;
    const UInt32 target = deep ? (_16to32(colour) & 0x00FFFFFFu) : UInt16(colour);
    const UInt32 fillValue = deep ? 0xFFFFFF00u : 0x7FE0u;
    fill.SetUpFillColor(deep ? target : UInt16(colour), fillValue);
    Finder out{map};
    if (deep) setAlpha(a, 0);
    try {
        const UInt32 stored = deep ? Stored<4>::of(target) : Stored<2>::of(target);
        const auto nextHit = gHasSSE ? nextHitVector : nextHitPlain;
        for (int v = a.r.top; v < a.r.bottom; ++v) {
            const UInt8* row = a.at(a.r.left, v);
            for (int h = a.r.left; h < a.r.right; ++h) {
                h = a.r.left + nextHit(row, h - a.r.left, a.width(), deep, stored);
                if (h >= a.r.right) break;
                Rect bounds = rect;
                fill.limitRect = rect;
                fill.resetResult();
                fill.fillFrom(h, v);
                fill.reportBounds(&bounds);
                if (fill.rejectFlags != 0) continue;
                if (flags & 2) {
                    const long selector = deep ? long(0xFFFFFF00u) : long(kRgnSelectMarked);
                    const UInt32 value = deep ? 0xFFFFFF00u : 0xFFE0u;
                    if (!appendEntry(out.list, map, bounds, selector, value, fill.count)) {
                        if (deep) setAlpha(a, 255);
                        return nullptr;
                    }
                }
                if (!deep) clearPaintedMarks(&a.pb, bounds);
            }
        }
    } catch (const unsigned char*) {
        // The half-built list goes with the Finder; the image keeps what was painted.
        if (deep) setAlpha(a, 255);
        reportOverflow();
        return nullptr;
    }
    if (deep) setAlpha(a, 255);
    return out.release();
}

PaintParamHandle FindBlockDubleBuufer2(PixMapHandle map, PixMapHandle, Rect rect, short colour, long flags) {
    const auto s = q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::get().settings();
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return nullptr;
    const bool deep = a.depth() == 32;
    CMyFill fill;
    fill.SetUp(map, &rect, 0);
    fill.connect8 = 1;
    const UInt32 target = deep ? (_16to32(colour) & 0x00FFFFFFu) : UInt16(colour);
    // At 16 bits the block is painted with the mark so that its region and centre can be taken
    // from what was painted; the marks are cleared before the next block.
    UInt32 fillValue = deep ? 0xFFFFFF00u : 0xFFE0u;
    Finder out{map};
    if (deep) setAlpha(a, 0);
    try {
        for (int v = a.r.top; v < a.r.bottom; ++v)
            for (int h = a.r.left; h < a.r.right; ++h) {
                if (a.get(h, v) != target) continue;
                Rect bounds = rect;
                fill.myFillColor(&bounds, h, v, long(fillValue));
                const int w = bounds.right - bounds.left, ht = bounds.bottom - bounds.top;
                bool accepted = fill.count > s.minArea && w > 0 && ht > 0;
                if (accepted && deep) {
                    const double ratio = std::min(double(ht) / double(w), double(w) / double(ht)) * 100.0;
                    accepted = ratio >= double(s.maxAspect);
                }
                if (accepted && (flags & 2)) {
                    const long selector = deep ? long(fillValue) : long(kRgnSelectMarked);
                    if (!appendEntry(out.list, map, bounds, selector, fillValue, fill.count)) {
                        if (deep) setAlpha(a, 255);
                        return nullptr;
                    }
                    // A distinct alpha per listed block; it stops at 1, since alpha 0 is the
                    // unpainted target's.
                    if (deep && (fillValue >> 24) > 1) fillValue -= 0x01000000u;
                }
                if (!deep) clearPaintedMarks(&a.pb, bounds);
            }
    } catch (const unsigned char*) {
        if (deep) setAlpha(a, 255);
        reportOverflow();
        return nullptr;
    }
    if (deep) setAlpha(a, 255);
    return out.release();
}
