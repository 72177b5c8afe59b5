// Smoothing filters. Each reads a private copy of the (clipped) rectangle and writes the image.
#include "imaging/filters/grade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "imaging/pixels/pixel_area.h"
#include "imaging/vimage/vimage.h"
#include "platform/base/not_yet.h"
#include "platform/system/system_globals.h"

namespace {

using RGB = q7n::px::Levels;
using q7n::px::levelsAt;
using q7n::px::storeLevels;

// The rectangle clipped to a 16- or 32-bit map with pixels; false when nothing is left.
bool clipped(PixMapHandle pm, const Rect* in, Rect& r) {
    q7n::px::PixelArea a;
    // A null rectangle fails before the map is looked at. r is written only on success, so callers
    // must test the result before they use it.
    if (!in || !q7n::px::areaOf(pm, *in, a)) return false;
    r = a.r;
    return true;
}

// A copy of the rectangle's pixels, row after row without padding.
struct RectCopy {
    bool take(PixMapHandle pm, const Rect& r) {
        bpp = GetPixDepth(pm) / 8;
        width = r.right - r.left;
        height = r.bottom - r.top;
        try {
            // Rows are packed at width * bpp bytes. An allocation failure ends in false before any
            // image pixel is touched, which lets callers simply return.
            bytes.resize(std::size_t(width) * std::size_t(height) * std::size_t(bpp));
        } catch (...) {
            return false;
        }
        // Copied row by row because rows of the map may lie further apart than the packed rows of
        // the copy.
        for (int y = 0; y < height; ++y)
            std::memcpy(row(y), pixelAddress(pm, r.left, r.top + y), std::size_t(width) * std::size_t(bpp));
        return true;
    }
    // No bounds check here or in at(): y must be in 0 .. height - 1 and x in 0 .. width - 1, so
    // the filters test their window limits first.
    UInt8* row(int y) { return bytes.data() + std::size_t(y) * std::size_t(width) * std::size_t(bpp); }
    RGB at(int x, int y) { return levelsAt(row(y) + std::size_t(x) * std::size_t(bpp), bpp); }

    std::vector<UInt8> bytes;
    int bpp = 0, width = 0, height = 0;
};

// floor(n / d) by a multiply and a shift, exact while n · d < 2^48 (n is at most 256 · d here, so
// for every d below 2^20); larger windows divide.
struct Divider {
    void set(long d) {
        // Calling this for every pixel is cheap, since the multiplier is worked out again only
        // when the window's pixel count changes. d must be at least 1.
        if (d == divisor) return;
        divisor = d;
        fast = d < (1L << 20);
        // The multiplier is 2^48 / d rounded up, so exact multiples do not fall one short. For d =
        // 9 it is 31274997412296, and n = 27 gives 3; rounded down, the same product would shift
        // to 2.
        multiplier = fast ? ((1ULL << 48) + std::uint64_t(d) - 1) / std::uint64_t(d) : 0;
    }
    int operator()(long n) const {
        return fast ? int((std::uint64_t(n) * multiplier) >> 48) : int(n / divisor);
    }
    long divisor = 0;
    bool fast = false;
    std::uint64_t multiplier = 0;
};

bool greyPixel(RGB c, int bpp) {
    if (bpp == 2) {
        // Green and blue are each compared with red only, so they may differ from one another by
        // 2: (17, 16, 18) passes with sum 51. The sum range drops very dark and very bright greys;
        // the 32-bit test below has no such limit.
        int sum = c.r + c.g + c.b;
        return std::abs(c.r - c.g) <= 1 && std::abs(c.r - c.b) <= 1 && sum >= 49 && sum <= 83;
    }
    return std::abs(c.r - c.g) <= 15 && std::abs(c.r - c.b) <= 15;
}

// The end strips of the rectangle's longer side: top and bottom quarters when taller than wide,
// else left and right quarters.
void endStrips(const Rect& r, Rect strips[2]) {
    // The quarter is rounded down: a height of 10 gives two strips of 2 rows and leaves the 6 in
    // the middle alone. A longer side under 4 gives empty strips. A square counts as wide.
    int h = r.bottom - r.top, w = r.right - r.left;
    if (h > w) {
        strips[0] = Rect{r.top, r.left, short(r.top + h / 4), r.right};
        strips[1] = Rect{short(r.bottom - h / 4), r.left, r.bottom, r.right};
    } else {
        strips[0] = Rect{r.top, r.left, r.bottom, short(r.left + w / 4)};
        strips[1] = Rect{r.top, short(r.right - w / 4), r.bottom, r.right};
    }
}

// The line mean along a row (dx = 1) or a column (dy = 1).
void lineMean(PixMapHandle pm, const Rect* rect, short level, int dx, int dy) {
    Rect r;
    if (!clipped(pm, rect, r)) return;
    RectCopy c;
    if (!c.take(pm, r)) return;
    for (int y = 0; y < c.height; ++y) {
        UInt8* out = pixelAddress(pm, r.left, r.top + y);
        for (int x = 0; x < c.width; ++x, out += c.bpp) {
            RGB s{0, 0, 0};
            int n = 0;
            // The window is not centred: it reaches four pixels back but only three ahead.
            for (int k = -4; k <= 3; ++k) {
                int xx = x + k * dx, yy = y + k * dy;
                // Positions outside the rectangle are left out of both sum and count. At x = 0 of
                // a wide row only k = 0 .. 3 remain, so n = 4. The pixel itself (k = 0) always
                // counts, so n is never 0 in the divisions below.
                if (xx < 0 || yy < 0 || xx >= c.width || yy >= c.height) continue;
                RGB p = c.at(xx, yy);
                s.r += p.r;
                s.g += p.g;
                s.b += p.b;
                ++n;
            }
            RGB m{s.r / n, s.g / n, s.b / n};
            // All three means must exceed level, so a strong colour with one low channel keeps its
            // hue. The clip acts on the mean, not on the pixels that go into it.
            if (level != 0 && m.r > level && m.g > level && m.b > level) m = RGB{level, level, level};
            storeLevels(out, c.bpp, m, 0);
        }
    }
}

// A 32-bit buffer of the rectangle (16-bit pixels widened by bit replication) and its way back
// (narrowed by >> 3), as the copy emulation converts between the two depths.
bool toBuffer32(PixMapHandle pm, const Rect& r, std::vector<UInt8>& store, vImage_Buffer& b) {
    int w = r.right - r.left, h = r.bottom - r.top;
    std::size_t rowBytes = std::size_t(myRowBytes(w, 4));
    try {
        store.assign(rowBytes * std::size_t(h), 0);
    } catch (...) {
        return false;
    }
    // b only points into store and owns nothing: store must outlive b and must not be resized
    // while b is in use.
    b = vImage_Buffer{store.data(), vImagePixelCount(h), vImagePixelCount(w), rowBytes};
    int bpp = GetPixDepth(pm) / 8;
    for (int y = 0; y < h; ++y) {
        const UInt8* s = pixelAddress(pm, r.left, r.top + y);
        UInt8* d = store.data() + std::size_t(y) * rowBytes;
        if (bpp == 4) {
            std::memcpy(d, s, std::size_t(w) * 4);
            continue;
        }
        // Widening lets one 8-bit routine serve both depths. A 5-bit 16 becomes 132, and 132 >> 3
        // is 16 again, so channels that the filter leaves alone survive the round trip.
        for (int x = 0; x < w; ++x) store32(d + 4 * x, _16to32(short(load16(s + 2 * x))));
    }
    return true;
}

// r must be the rectangle that toBuffer32 was given, because the buffer's size is not checked
// against it. At 32 bits all four bytes go back, alpha included; at 16 bits byte 0 is dropped and
// the top bit of the pixel becomes 0.
void fromBuffer32(PixMapHandle pm, const Rect& r, const vImage_Buffer& b) {
    int w = r.right - r.left, h = r.bottom - r.top;
    int bpp = GetPixDepth(pm) / 8;
    for (int y = 0; y < h; ++y) {
        const UInt8* s = static_cast<const UInt8*>(b.data) + std::size_t(y) * b.rowBytes;
        UInt8* d = pixelAddress(pm, r.left, r.top + y);
        if (bpp == 4) {
            std::memcpy(d, s, std::size_t(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x, s += 4, d += 2)
            store16(d, UInt16((s[1] >> 3) << 10 | (s[2] >> 3) << 5 | (s[3] >> 3)));
    }
}

} // namespace

Q7N_HOOK_BAG(q7n::filters::GradeHooks)

namespace {

template <int BPP> inline void decode(const UInt8* p, int& r, int& g, int& b) {
    if constexpr (BPP == 4) {
        r = p[1];
        g = p[2];
        b = p[3];
    } else {
        // 16-bit pixels are stored high byte first, with five bits each for red, green and blue
        // below an ignored top bit: bytes 7C 00 give r = 31, g = 0, b = 0.
        int v = p[0] << 8 | p[1];
        r = (v >> 10) & 31;
        g = (v >> 5) & 31;
        b = v & 31;
    }
}

// The box mean on running sums: per column the sums of the rows in the vertical window (planar
// red, green, blue), then along each row a running sum over the columns in the horizontal window.
// Interior pixels share one divisor; only the edges change it.
template <int BPP> void boxMean(PixMapHandle pm, const Rect& r, RectCopy& c, int rv, int rh, bool greyOnly) {
    const int w = c.width, h = c.height;
    std::vector<std::int32_t> sums;
    try {
        // One block holds three planes of w sums each. If it cannot be had, nothing has been
        // written yet and the image stays as it was.
        sums.assign(std::size_t(w) * 3, 0);
    } catch (...) {
        return;
    }
    std::int32_t *sr = sums.data(), *sg = sr + w, *sb = sg + w;
    // Moves the vertical window by one row: add enters, sub leaves, and -1 stands for no row. Rows
    // come from the copy, so means already written to the image never feed back into the sums.
    auto update = [&](int add, int sub) {
        const UInt8* a = add >= 0 ? c.row(add) : nullptr;
        const UInt8* d = sub >= 0 ? c.row(sub) : nullptr;
        int ar, ag, ab, dr, dg, db;
        if (a && d) {
            for (int x = 0; x < w; ++x) {
                decode<BPP>(a + BPP * x, ar, ag, ab);
                decode<BPP>(d + BPP * x, dr, dg, db);
                sr[x] += ar - dr;
                sg[x] += ag - dg;
                sb[x] += ab - db;
            }
        } else if (a) {
            for (int x = 0; x < w; ++x) {
                decode<BPP>(a + BPP * x, ar, ag, ab);
                sr[x] += ar;
                sg[x] += ag;
                sb[x] += ab;
            }
        } else if (d) {
            for (int x = 0; x < w; ++x) {
                decode<BPP>(d + BPP * x, dr, dg, db);
                sr[x] -= dr;
                sg[x] -= dg;
                sb[x] -= db;
            }
        }
    };
    // Loads only rows 0 .. rv - 1, because the main loop adds row y + rv itself. With rv = 2, rows
    // 0 and 1 are loaded here and y = 0 adds row 2, which completes its window.
    for (int y = 0; y < std::min(rv, h); ++y) update(y, -1);
    Divider div;
    for (int y = 0; y < h; ++y) {
        // A row leaves only once the window has moved past it. With rv = 2, y = 3 adds row 5 and
        // drops row 0, leaving rows 1 .. 5. Both tests must match the limits used for rowCount, or
        // sum and divisor drift apart.
        update(y + rv < h ? y + rv : -1, y - rv > 0 ? y - rv - 1 : -1);
        const long rowCount = std::min(h - 1, y + rv) - std::max(0, y - rv) + 1;
        long hr = 0, hg = 0, hb = 0;
        // Same scheme as for the rows: the first rh columns are loaded here, and the loop over x
        // adds column x + rh before it emits.
        for (int x = 0; x < std::min(rh, w); ++x) {
            hr += sr[x];
            hg += sg[x];
            hb += sb[x];
        }
        UInt8* out = pixelAddress(pm, r.left, r.top + y);
        const UInt8* in = c.row(y);
        auto emit = [&](int x, long count) {
            if (greyOnly) {
                int pr, pg, pb;
                decode<BPP>(in + BPP * x, pr, pg, pb);
                // Pixels that are not grey keep their value in the image, yet they still count in
                // the means of their grey neighbours.
                if (!greyPixel(RGB{pr, pg, pb}, BPP)) return;
            }
            div.set(count);
            // Adding half the count turns the floor into rounding. With 9 pixels a sum of 40 gives
            // 44 / 9 = 4, and a sum of 41 gives 45 / 9 = 5.
            long half = count / 2;
            int mr = div(hr + half), mg = div(hg + half), mb = div(hb + half);
            UInt8* o = out + BPP * x;
            if constexpr (BPP == 4) {
                // Byte 0 is not written, so the image keeps its alpha. A mean cannot exceed the
                // largest input channel, so neither depth needs a clamp.
                o[1] = UInt8(mr);
                o[2] = UInt8(mg);
                o[3] = UInt8(mb);
            } else {
                store16(o, UInt16(mr << 10 | mg << 5 | mb));
            }
        };
        for (int x = 0; x < w; ++x) {
            if (x + rh < w) {
                hr += sr[x + rh];
                hg += sg[x + rh];
                hb += sb[x + rh];
            }
            if (x - rh > 0) {
                hr -= sr[x - rh - 1];
                hg -= sg[x - rh - 1];
                hb -= sb[x - rh - 1];
            }
            // The count is rows times columns really inside the rectangle. In a corner with rv =
            // rh = 2 and at least 3 pixels each way it is 3 * 3 = 9, against 25 in the interior.
            emit(x, rowCount * (std::min(w - 1, x + rh) - std::max(0, x - rh) + 1));
        }
    }
}

// The vector twin of boxMean for 32-bit pixels: the four bytes of a pixel are summed together as
// the lanes of one vector (alpha too, unused), and the rounded mean is one float division per
// pixel. That division is exact: the dividend (sum + count / 2) is below 2^24 and the quotient
// below 256, and with a count below 65,536 a quotient's distance to the next integer (at least
// 1 / count) exceeds the float's rounding step there, so truncating gives floor, as the plain
// twin's integer divide does. Larger windows use the plain twin.
bool boxMeanVecFits(int rv, int rh) {
    // A half-size of 127 both ways gives 255 * 255 = 65025 and fits; 128 gives 257 * 257 = 66049
    // and goes to the plain twin.
    return long(2 * rv + 1) * long(2 * rh + 1) < 65536;
}

void boxMean4Vec(PixMapHandle pm, const Rect& r, RectCopy& c, int rv, int rh) {
    const int w = c.width, h = c.height;
    const __m128i zero = _mm_setzero_si128();
    // The alignment is needed because the store is accessed below as __m128i, and a plain
    // dereference of that type requires a 16-byte boundary.
    struct alignas(16) Lanes {
        std::int32_t v[4];
    };
    std::vector<Lanes> store;
    try {
        store.assign(std::size_t(w), Lanes{});
    } catch (...) {
        return;
    }
    auto* sums = reinterpret_cast<__m128i*>(store.data());
    // Column sums: add row `add`, subtract row `sub` (either may be absent, -1).
    auto update = [&](int add, int sub) {
        const UInt8* a = add >= 0 ? c.row(add) : nullptr;
        const UInt8* d = sub >= 0 ? c.row(sub) : nullptr;
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            // An absent row is read as zeros, so one loop body covers adding, subtracting and both
            // together.
            const __m128i va = a ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * x)) : zero;
            const __m128i vd = d ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x)) : zero;
            // Bytes are widened to 16 bits before subtracting, because a difference runs from -255
            // to 255 and would not fit a byte.
            const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vd, zero));
            const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vd, zero));
            __m128i* s = sums + x;
            // Pairing each 16-bit value with itself puts it in the upper half of a 32-bit lane;
            // the arithmetic shift then brings it down with its sign, so -3 stays -3. Unpacking
            // with zero would turn negative differences into large positive ones.
            s[0] = _mm_add_epi32(s[0], _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16));
            s[1] = _mm_add_epi32(s[1], _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16));
            s[2] = _mm_add_epi32(s[2], _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16));
            s[3] = _mm_add_epi32(s[3], _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16));
        }
        // The last w % 4 pixels are done singly, so the 16-byte loads never run past the end of a
        // row.
        for (; x < w; ++x) {
            int l[4];
            for (int k = 0; k < 4; ++k) l[k] = (a ? a[4 * x + k] : 0) - (d ? d[4 * x + k] : 0);
            sums[x] = _mm_add_epi32(sums[x], _mm_setr_epi32(l[0], l[1], l[2], l[3]));
        }
    };
    // The order of loading, adding and dropping must stay the same as in boxMean, since both have
    // to give identical pictures.
    for (int y = 0; y < std::min(rv, h); ++y) update(y, -1);
    for (int y = 0; y < h; ++y) {
        update(y + rv < h ? y + rv : -1, y - rv > 0 ? y - rv - 1 : -1);
        const int rowCount = std::min(h - 1, y + rv) - std::max(0, y - rv) + 1;
        __m128i run = zero;
        for (int x = 0; x < std::min(rh, w); ++x) run = _mm_add_epi32(run, sums[x]);
        UInt8* out = pixelAddress(pm, r.left, r.top + y);
        for (int x = 0; x < w; ++x, out += 4) {
            if (x + rh < w) run = _mm_add_epi32(run, sums[x + rh]);
            if (x - rh > 0) run = _mm_sub_epi32(run, sums[x - rh - 1]);
            const int count = rowCount * (std::min(w - 1, x + rh) - std::max(0, x - rh) + 1);
            const __m128 n = _mm_cvtepi32_ps(_mm_add_epi32(run, _mm_set1_epi32(count / 2)));
            const __m128i mean = _mm_cvttps_epi32(_mm_div_ps(n, _mm_set1_ps(float(count))));
            // The two packs narrow the lanes from 32 to 16 to 8 bits. They saturate, but means are
            // at most 255, so no value changes.
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(mean, mean), zero);
            const auto bytes = std::uint32_t(_mm_cvtsi128_si32(packed));
            std::uint32_t old;
            // The old pixel is needed for its alpha. On this little-endian processor the first
            // byte in memory is the low eight bits of the word, hence the mask 0xFF.
            std::memcpy(&old, out, 4);
            // Byte 0 in memory is alpha: the image's own is kept.
            const std::uint32_t merged = (bytes & 0xFFFFFF00u) | (old & 0xFFu);
            std::memcpy(out, &merged, 4);
        }
    }
}

} // namespace

void GradeBig(PixMapHandle pixMap, const Rect* rect, short size, short mode) {
    Rect r;
    if (!clipped(pixMap, rect, r) || size < 0) return;
    int rv = size, rh = size;
    // The short half-size is 1, not 0, so the directional modes still average three lines across
    // their direction: mode 1 with size 4 uses a window 9 wide and 3 high.
    if (mode == 1) rv = 1;
    if (mode == 2) rh = 1;
    RectCopy c;
    if (!c.take(pixMap, r)) return;
    // The vector twin has no grey test, so mode 4 must take the plain path even where SSE is
    // present.
    if (c.bpp == 4 && gHasSSE && mode != 4 && boxMeanVecFits(rv, rh))
        boxMean4Vec(pixMap, r, c, rv, rh);
    else if (c.bpp == 4)
        boxMean<4>(pixMap, r, c, rv, rh, mode == 4);
    else
        boxMean<2>(pixMap, r, c, rv, rh, mode == 4);
}

void GradeBigH(PixMapHandle pixMap, const Rect* rect, short size) {
    GradeBig(pixMap, rect, size, 1);
}
void GradeBigV(PixMapHandle pixMap, const Rect* rect, short size) {
    GradeBig(pixMap, rect, size, 2);
}
void GradeBigHV(PixMapHandle pixMap, const Rect* rect, short size) {
    GradeBig(pixMap, rect, size, 3);
}

void GradeBigUD(PixMapHandle pixMap, const Rect* rect, short size) {
    if (!rect) return;
    Rect strips[2];
    // The quarters are taken from the rectangle as given; clipping to the map happens later, for
    // each strip on its own.
    endStrips(*rect, strips);
    for (const Rect& s : strips) {
        // The clip must come first, so that bright pixels enter the means at the cut level and do
        // not spread their full brightness to their neighbours.
        WhiteCut(pixMap, s, 16);
        GradeBig(pixMap, &s, size, 3);
    }
}

void WhiteCut(PixMapHandle pixMap, Rect rect, short level) {
    Rect r;
    if (!clipped(pixMap, &rect, r)) return;
    int bpp = GetPixDepth(pixMap) / 8;
    // Brings a level on the 0 .. 31 scale to 8-bit channels: 16 becomes 128.
    int cut = bpp == 2 ? level : 8 * level;
    for (int y = r.top; y < r.bottom; ++y) {
        UInt8* p = pixelAddress(pixMap, r.left, y);
        for (int x = r.left; x < r.right; ++x, p += bpp) {
            RGB c = levelsAt(p, bpp);
            // At level 16 a 16-bit (20, 18, 17) becomes (16, 16, 16), while (31, 31, 10) stays
            // because blue is not above the cut.
            if (c.r > cut && c.g > cut && c.b > cut)
                c = RGB{cut, cut, cut};
            else if (bpp == 4)
                continue;
            storeLevels(p, bpp, c, -1);
        }
    }
}

void Grade(PixMapHandle pixMap, const Rect* rect) {
    Rect r;
    if (!clipped(pixMap, rect, r)) return;
    if (gHasSSE)
        q7n::filters::gradeHooks().VecShade(pixMap, r);
    else
        q7n::filters::GradeHooks::plainShade(pixMap, r);
}

long q7n::filters::GradeHooks::plainShade(PixMapHandle pixMap, Rect r) {
    // r must already lie inside the map, as it does when Grade calls, because the copy does not
    // clip.
    RectCopy c;
    if (!c.take(pixMap, r)) return 0;
    // A rectangle under 3 pixels in either direction has no inner pixels, so the loops write
    // nothing.
    for (int y = 1; y + 1 < c.height; ++y) {
        UInt8* out = pixelAddress(pixMap, r.left + 1, r.top + y);
        for (int x = 1; x + 1 < c.width; ++x, out += c.bpp) {
            RGB s{0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    RGB p = c.at(x + dx, y + dy);
                    s.r += p.r;
                    s.g += p.g;
                    s.b += p.b;
                }
            // The mean is rounded down, unlike in the box mean: a sum of 44 gives 4 here.
            storeLevels(out, c.bpp, RGB{s.r / 9, s.g / 9, s.b / 9}, 255);
        }
    }
    return 0;
}

void GradeH(PixMapHandle pixMap, const Rect* rect, short level) {
    lineMean(pixMap, rect, level, 1, 0);
}

void GradeV(PixMapHandle pixMap, const Rect* rect, short level) {
    lineMean(pixMap, rect, level, 0, 1);
}

void GradeUD(PixMapHandle pixMap, const Rect* rect) {
    if (!rect) return;
    Rect strips[2];
    endStrips(*rect, strips);
    bool tall = rect->bottom - rect->top > rect->right - rect->left;
    // The line mean runs along the shorter side: across the rows of the top and bottom strips of a
    // tall rectangle, down the columns of the side strips otherwise.
    for (const Rect& s : strips) tall ? GradeH(pixMap, &s, 16) : GradeV(pixMap, &s, 16);
}

int GaussianBlurKernelSize(float radius) {
    int n = std::max(0, int(radius));
    // The size must be odd so that the kernel has a centre pixel. Radius 0 gives 3, 1 gives 4 and
    // then 5, 3 gives 6 and then 7; radius 2 would give 5 without its special case. Fractions are
    // cut off and negative radii count as 0.
    int size = n == 2 ? 7 : n + 3;
    return size % 2 == 0 ? size + 1 : size;
}

void GaussianBlur(GWorldPtr world, Rect rect, float radius) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    Rect r;
    if (!clipped(pm, &rect, r)) return;
    std::vector<UInt8> store;
    vImage_Buffer b;
    if (!toBuffer32(pm, r, store, b)) return;
    // The hook works in place on the private buffer, so the image changes only if the copy back is
    // reached. Any answer other than kNoBlur counts as done.
    if (q7n::filters::gradeHooks().vImageBlur(&b, GaussianBlurKernelSize(radius)) == q7n::filters::kNoBlur) {
        Q7N_NOT_YET("vImageBlur");
        return;
    }
    fromBuffer32(pm, r, b);
}

void GaussianBlur(GWorldPtr world, GWorldPtr, Rect rect, float radius) {
    GaussianBlur(world, rect, radius);
}

short GradeForFillet(PixMapHandle pixMap, const Rect* rect, short*, short mode) {
    Rect r;
    // Every path returns 1, including failures, so callers cannot tell from the result whether the
    // image changed.
    if (!clipped(pixMap, rect, r)) return 1;
    static const std::int16_t horizontal[9] = {0, 0, 0, 1, 3, 1, 0, 0, 0};
    static const std::int16_t vertical[9] = {0, 1, 0, 0, 3, 0, 0, 1, 0};
    static const std::int16_t cross[9] = {0, 1, 0, 1, 3, 1, 0, 1, 0};
    const std::int16_t* kernel = mode == 1 ? horizontal : mode == 2 ? vertical : cross;
    // The divisor equals the sum of the weights (1 + 3 + 1 = 5, or 7 for the cross), so flat areas
    // keep their value: a channel of 100 under the cross gives 700 / 7 = 100.
    std::int32_t divisor = mode == 1 || mode == 2 ? 5 : 7;
    std::vector<UInt8> a, o;
    vImage_Buffer src, dst;
    if (!toBuffer32(pixMap, r, a, src)) return 1;
    try {
        o.assign(a.size(), 0);
    } catch (...) {
        return 1;
    }
    // The output needs its own buffer of the same shape, because each result reads neighbours that
    // must still hold their input values.
    dst = vImage_Buffer{o.data(), src.height, src.width, src.rowBytes};
    const Pixel_8888 background = {0, 0, 0, 0};
    if (vImageConvolve_ARGB8888(&src, &dst, nullptr, 0, 0, kernel, 3, 3, divisor, background,
                                kvImageLeaveAlphaUnchanged | kvImageEdgeExtend) != kvImageNoError)
        return 1;
    fromBuffer32(pixMap, r, dst);
    return 1;
}
