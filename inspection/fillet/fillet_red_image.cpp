#include "inspection/fillet/fillet_red_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "checks/color/color_hooks.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

struct Map16 {
    PixBases pb{};
    bool ok = false;
};

Map16 map16(GWorldPtr w) {
    Map16 m;
    if (!w) return m;
    PixMapHandle pm = GetGWorldPixMap(w);
    if (!pm || GetPixDepth(pm) != 16) return m;
    newSetPixBaseParam(pm, &m.pb);
    m.ok = m.pb.baseAddr != nullptr;
    return m;
}

Rect meet(Rect a, const Rect& b) {
    a.top = std::max(a.top, b.top);
    a.left = std::max(a.left, b.left);
    a.bottom = std::min(a.bottom, b.bottom);
    a.right = std::min(a.right, b.right);
    return a;
}

bool empty(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Byte offset of pixel x of a row whose pixel 0 would lie at the row pointer.
inline std::ptrdiff_t at(const PixBases& pb, int x) {
    return std::ptrdiff_t(x - pb.bounds.left) * 2;
}

// One run of pixels of a row without the third world: the fillet channel's absolute difference
// written into b, the widened differences summed. Plain loads and shifts, so that the compiler can
// keep whole vectors of pixels in flight.
template <bool Blue>
long redRun(const UInt8* pa, UInt8* pb, int x0, int x1, const PixBases& a, const PixBases& b) {
    const UInt8* sa = pa + at(a, x0);
    UInt8* sb = pb + at(b, x0);
    const int n = x1 - x0;
    UInt32 sum = 0;
    for (int i = 0; i < n; ++i) {
        // Each big-endian pixel read in host order (little-endian): red lies in bits 2 to 6 of the
        // word, blue in bits 8 to 12. Whole words keep the loop open to vector instructions.
        UInt16 wa, wb;
        std::memcpy(&wa, sa + 2 * i, 2);
        std::memcpy(&wb, sb + 2 * i, 2);
        const int shift = Blue ? 8 : 2;
        const int va = (wa >> shift) & 31;
        const int vb = (wb >> shift) & 31;
        const int d = va > vb ? va - vb : vb - va;
        const UInt16 out = UInt16(d << shift);
        std::memcpy(sb + 2 * i, &out, 2);
        sum += Blue ? UInt32(d) : UInt32((d << 3) | (d >> 2));
    }
    return long(sum);
}

UInt8* rowOf(const Map16& m, int y) {
    return reinterpret_cast<UInt8*>(pixAddr(&m.pb, m.pb.bounds.left, y));
}

using Runs = std::vector<std::pair<int, int>>; // [first x, end x) of each cell column met

// Rows [y0, y1) of a band of cells without the third world, row by row; each run's sum is added
// to sums.
template <bool Blue>
void redBand(const Map16& a, const Map16& b, const Runs& runs, int y0, int y1, std::vector<long>& sums) {
    for (int y = y0; y < y1; ++y)
        for (std::size_t i = 0; i < runs.size(); ++i)
            sums[i] += redRun<Blue>(rowOf(a, y), rowOf(b, y), runs[i].first, runs[i].second, a.pb, b.pb);
}

#if defined(__SSE2__)
// The vector twin of redBand streams whole rows: the pixels' widened differences are added into
// 16-bit column sums, which are gathered into the cells' sums once at most every 256 rows (a
// widened difference is at most 255, so 257 rows fit a 16-bit column). The channel is compared
// where it lies in the word: the difference of the masked words is the difference shifted into
// place, which is also the pixel written back. Red (placed = d << 2) is widened from 5 to 8 bits as
// (d << 3) | (d >> 2), the two parts never overlapping; blue is taken as it is.

// One row of n pixels, the rest of the row after whole groups of eight by the plain loop.
template <bool Blue> void redRowSSE2(const UInt8* sa, UInt8* sb, UInt16* cols, int n) {
    const __m128i channel = _mm_set1_epi16(Blue ? 0x1F00 : 0x007C);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sa + 2 * x));
        const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sb + 2 * x));
        const __m128i va = _mm_and_si128(wa, channel), vb = _mm_and_si128(wb, channel);
        const __m128i placed = _mm_sub_epi16(_mm_max_epi16(va, vb), _mm_min_epi16(va, vb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sb + 2 * x), placed);
        const __m128i wide = Blue ? _mm_srli_epi16(placed, 8)
                                  : _mm_add_epi16(_mm_slli_epi16(placed, 1), _mm_srli_epi16(placed, 4));
        __m128i* col = reinterpret_cast<__m128i*>(cols + x);
        _mm_storeu_si128(col, _mm_add_epi16(_mm_loadu_si128(col), wide));
    }
    for (; x < n; ++x) {
        UInt16 wa, wb;
        std::memcpy(&wa, sa + 2 * x, 2);
        std::memcpy(&wb, sb + 2 * x, 2);
        const int shift = Blue ? 8 : 2;
        const int va = (wa >> shift) & 31, vb = (wb >> shift) & 31;
        const int d = va > vb ? va - vb : vb - va;
        const UInt16 out = UInt16(d << shift);
        std::memcpy(sb + 2 * x, &out, 2);
        cols[x] = UInt16(cols[x] + (Blue ? d : (d << 3) | (d >> 2)));
    }
}

// The same, sixteen pixels a step, on processors with 256-bit integer vectors; the rest of the row
// by the 128-bit loop. Both masked words lie in 0..0x1F00, so their difference never leaves the
// signed lanes. (One row at a time: the rows of a wide world often lie a multiple of 4 KiB apart,
// and the same place in several rows of both worlds then falls into one set of the first-level
// cache.)
template <bool Blue>
__attribute__((target("avx2"))) void redRowAVX2(const UInt8* sa, UInt8* sb, UInt16* cols, int n) {
    const __m256i channel = _mm256_set1_epi16(Blue ? 0x1F00 : 0x007C);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i wa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sa + 2 * x));
        const __m256i wb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sb + 2 * x));
        const __m256i placed =
            _mm256_abs_epi16(_mm256_sub_epi16(_mm256_and_si256(wa, channel), _mm256_and_si256(wb, channel)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sb + 2 * x), placed);
        const __m256i wide =
            Blue ? _mm256_srli_epi16(placed, 8)
                 : _mm256_add_epi16(_mm256_slli_epi16(placed, 1), _mm256_srli_epi16(placed, 4));
        __m256i* col = reinterpret_cast<__m256i*>(cols + x);
        _mm256_storeu_si256(col, _mm256_add_epi16(_mm256_loadu_si256(col), wide));
    }
    redRowSSE2<Blue>(sa + 2 * x, sb + 2 * x, cols + x, n - x);
}

// The sum of n column sums, each cleared; the columns are unsigned, so they are widened to 32
// bits (low and high half of each 32-bit lane) before they are added.
UInt32 takeColumnsSSE2(UInt16* cols, int n) {
    const __m128i low = _mm_set1_epi32(0xFFFF), zero = _mm_setzero_si128();
    __m128i acc = zero;
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128i* p = reinterpret_cast<__m128i*>(cols + x);
        const __m128i v = _mm_loadu_si128(p);
        acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_and_si128(v, low), _mm_srli_epi32(v, 16)));
        _mm_storeu_si128(p, zero);
    }
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    auto sum = UInt32(_mm_cvtsi128_si32(acc));
    for (; x < n; ++x) {
        sum += cols[x];
        cols[x] = 0;
    }
    return sum;
}

// The same with 256-bit vectors, the rest by the 128-bit loop.
__attribute__((target("avx2"))) UInt32 takeColumnsAVX2(UInt16* cols, int n) {
    const __m256i low = _mm256_set1_epi32(0xFFFF), zero = _mm256_setzero_si256();
    __m256i acc = zero;
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        __m256i* p = reinterpret_cast<__m256i*>(cols + x);
        const __m256i v = _mm256_loadu_si256(p);
        acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_and_si256(v, low), _mm256_srli_epi32(v, 16)));
        _mm256_storeu_si256(p, zero);
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    return UInt32(_mm_cvtsi128_si32(half)) + takeColumnsSSE2(cols + x, n - x);
}

// cols: one zeroed column sum per pixel column of the runs, left zeroed.
template <bool Blue>
void redBandVector(const Map16& a, const Map16& b, const Runs& runs, int y0, int y1, std::vector<long>& sums,
                   std::vector<UInt16>& cols) {
    constexpr int kRowsPerFlush = 256;
    const int left = runs.front().first, width = runs.back().second - left;
    const bool avx2 = hasAVX2();
    const auto flush = [&] {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            UInt16* first = cols.data() + (runs[i].first - left);
            const int n = runs[i].second - runs[i].first;
            sums[i] += long(avx2 ? takeColumnsAVX2(first, n) : takeColumnsSSE2(first, n));
        }
    };
    for (int y = y0; y < y1; ++y) {
        const UInt8* ra = rowOf(a, y) + at(a.pb, left);
        UInt8* rb = rowOf(b, y) + at(b.pb, left);
        if (avx2)
            redRowAVX2<Blue>(ra, rb, cols.data(), width);
        else
            redRowSSE2<Blue>(ra, rb, cols.data(), width);
        if ((y - y0 + 1) % kRowsPerFlush == 0 && y + 1 < y1) flush();
    }
    flush();
}
#endif

// A band without the third world, by the vector path where the processor has one.
void redBandAny(const Map16& a, const Map16& b, const Runs& runs, int y0, int y1, bool blue,
                std::vector<long>& sums, std::vector<UInt16>& cols) {
#if defined(__SSE2__)
    if (gHasSSE) {
        if (blue)
            redBandVector<true>(a, b, runs, y0, y1, sums, cols);
        else
            redBandVector<false>(a, b, runs, y0, y1, sums, cols);
        return;
    }
#else
    (void)cols;
#endif
    if (blue)
        redBand<true>(a, b, runs, y0, y1, sums);
    else
        redBand<false>(a, b, runs, y0, y1, sums);
}

long redRunWithThird(const UInt8* pa, UInt8* pb, const UInt8* pc, int x0, int x1, const PixBases& a,
                     const PixBases& b, const PixBases& c, bool blue, UInt16 div) {
    const int shift = blue ? 0 : 10;
    const UInt8* sa = pa + at(a, x0);
    UInt8* sb = pb + at(b, x0);
    const UInt8* sc = pc + at(c, x0);
    long sum = 0;
    for (int i = 0; i < x1 - x0; ++i) {
        int va = (load16(sa + 2 * i) >> shift) & 31;
        if (const UInt16 vc = load16(sc + 2 * i); vc != 0) va |= (vc / div) & 31;
        const int vb = (load16(sb + 2 * i) >> shift) & 31;
        const int d = va > vb ? va - vb : vb - va;
        store16(sb + 2 * i, UInt16(d << shift));
        sum += blue ? d : ((d << 3) | (d >> 2));
    }
    return sum;
}

} // namespace

long SubRedBits(GWorldPtr a, GWorldPtr b, GWorldPtr c, DiffCell* cells, short divisor) {
    const Map16 ma = map16(a), mb = map16(b), mc = map16(c);
    if (!ma.ok || !mb.ok || !cells || !cells->diff) return 0;
    const SInt32 n = std::clamp<SInt32>(cells->count, 0, kDiffCellMax);
    std::memset(cells->diff, 0, sizeof(SInt32) * std::size_t(n));
    if (cells->pictureRGB) std::memset(cells->pictureRGB, 0, sizeof(SInt32) * 3 * std::size_t(n));
    if (cells->captureRGB) std::memset(cells->captureRGB, 0, sizeof(SInt32) * 3 * std::size_t(n));
    if (n == 0 || cells->columns <= 0 || cells->rows <= 0) return 0;

    const Rect origin = ma.pb.bounds;
    Rect r = meet(origin, mb.pb.bounds);
    if (mc.ok) r = meet(r, mc.pb.bounds);
    if (empty(r)) return 0;
    const bool blue = gSideLedIsBlue != 0;
    const UInt16 div = UInt16(divisor > 0 ? divisor : 1);
    const SInt32 cw = std::max<SInt32>(1, cells->cellWidth), ch = std::max<SInt32>(1, cells->cellHeight);

    // The column of cells each pixel column falls in, so that the rows run cell by cell.
    Runs runs;
    for (int x = r.left; x < r.right;) {
        const SInt32 col = std::min<SInt32>((x - origin.left) / cw, cells->columns - 1);
        const int end =
            col == cells->columns - 1 ? int(r.right) : std::min<int>(r.right, origin.left + (col + 1) * cw);
        runs.emplace_back(x, end);
        x = end;
    }
    // Band by band of cell rows, row by row within a band (the rows of a world lie apart in
    // memory, so a cell's rows are never walked one after the other).
    long total = 0;
    std::vector<long> sums(runs.size());
    std::vector<UInt16> cols(std::size_t(r.right - r.left));
    for (int y0 = r.top; y0 < r.bottom;) {
        const SInt32 row = std::min<SInt32>((y0 - origin.top) / ch, cells->rows - 1);
        const int y1 =
            row == cells->rows - 1 ? int(r.bottom) : std::min<int>(r.bottom, origin.top + (row + 1) * ch);
        std::fill(sums.begin(), sums.end(), 0L);
        if (mc.ok) {
            for (int y = y0; y < y1; ++y)
                for (std::size_t i = 0; i < runs.size(); ++i)
                    sums[i] += redRunWithThird(rowOf(ma, y), rowOf(mb, y), rowOf(mc, y), runs[i].first,
                                               runs[i].second, ma.pb, mb.pb, mc.pb, blue, div);
        } else {
            redBandAny(ma, mb, runs, y0, y1, blue, sums, cols);
        }
        SInt32* rowCells = cells->diff + row * cells->columns;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const SInt32 col = std::min<SInt32>((runs[i].first - origin.left) / cw, cells->columns - 1);
            rowCells[col] += SInt32(sums[i]);
            total += sums[i];
        }
        y0 = y1;
    }
    return total;
}

void StatisticsFilletRed(GWorldPtr source, GWorldPtr sum) {
    const Map16 ms = map16(source), mt = map16(sum);
    if (!ms.ok || !mt.ok) return;
    const Rect r = meet(ms.pb.bounds, mt.pb.bounds);
    if (empty(r)) return;
    const int shift = gSideLedIsBlue ? 0 : 10;
    for (int y = r.top; y < r.bottom; ++y) {
        const UInt8* ps = reinterpret_cast<const UInt8*>(pixAddr(&ms.pb, r.left, y));
        UInt8* pt = reinterpret_cast<UInt8*>(pixAddr(&mt.pb, r.left, y));
        for (int x = r.left; x < r.right; ++x, ps += 2, pt += 2)
            store16(pt, UInt16(load16(pt) + UInt16(((load16(ps) >> shift) & 31) - 16)));
    }
}

void DisplayFilletBlendCopy(GWorldPtr source, GWorldPtr target, Rect from, Rect to) {
    if (!source || !target) return;
    const q7n::qd::SavedGWorld saved;
    SetGWorld(target, nullptr);
    const RGBColor colour = gSideLedIsBlue ? RGBColor{0, 0, 65535} : RGBColor{65535, 0, 0};
    OpColor(&colour);
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(source)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(target)), &from, &to, blend, nullptr);
    const RGBColor white{65535, 65535, 65535};
    OpColor(&white);
}

void DisplayFillte(OBJ** obj, Rect rect, GWorldPtr source, GWorldPtr target) {
    if (!source || !target || empty(rect)) return;
    GWorldPtr work = nullptr;
    if (NewGWorld(&work, 16, &rect, nullptr, nullptr, 0) != noErr || !work) return;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(source)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(work)), &rect, &rect, srcCopy, nullptr);
    q7n::color::colorHooks().filtering(work, rect, nullptr, obj, 0);
    DisplayFilletBlendCopy(work, target, rect, rect);
    DisposeGWorld(work);
}
