// The colour boost. The vector path takes 8 pixels a step in 16-bit lanes with the same rules on
// whole lanes; the pixels of a row that do not fill a step go through the plain
// rule, so nothing beyond the rectangle is read or written and both paths give the same bytes.
#include "checks/color/color_up.h"

#include <emmintrin.h>

#include <algorithm>

#include "checks/color/color_pixels_impl.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/system_globals.h"

namespace {

// The boost's margin m, step factor f and top level at a depth.
struct Boost {
    int m, f, top;
    int dR, dG, dB;
};

// The plain rule on one pixel: each test sees the channels already changed before it.
inline void boostLevels(int& R, int& G, int& B, const Boost& k) {
    if (R - G > k.m && R - B > k.m) R = std::clamp(R + k.dR * k.f, 0, k.top);
    if (G - R > k.m && G - B > k.m) G = std::clamp(G + k.dG * k.f, 0, k.top);
    if (B - R > k.m && B - G > k.m) B = std::clamp(B + k.dB * k.f, 0, k.top);
}

void boostPlain32(UInt8* p, int n, const Boost& k) {
    for (int i = 0; i < n; ++i, p += 4) {
        int R = p[1], G = p[2], B = p[3];
        boostLevels(R, G, B, k);
        p[0] = 0xFF;
        p[1] = UInt8(R);
        p[2] = UInt8(G);
        p[3] = UInt8(B);
    }
}

void boostPlain16(UInt8* p, int n, const Boost& k) {
    for (int i = 0; i < n; ++i, p += 2) {
        const unsigned w = unsigned(p[0]) << 8 | p[1];
        int R = int(w >> 10) & 31, G = int(w >> 5) & 31, B = int(w) & 31;
        boostLevels(R, G, B, k);
        const unsigned o = unsigned(R) << 10 | unsigned(G) << 5 | unsigned(B);
        p[0] = UInt8(o >> 8);
        p[1] = UInt8(o);
    }
}

// Lanes where mask is set take b, the others a.
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
}

// c + step where c leads both others by more than m, clamped to 0 .. top; the saturating add keeps
// any step in range.
inline __m128i lead16(__m128i c, __m128i o1, __m128i o2, __m128i m, __m128i step, __m128i top) {
    const __m128i leads =
        _mm_and_si128(_mm_cmpgt_epi16(_mm_sub_epi16(c, o1), m), _mm_cmpgt_epi16(_mm_sub_epi16(c, o2), m));
    const __m128i moved = _mm_max_epi16(_mm_min_epi16(_mm_adds_epi16(c, step), top), _mm_setzero_si128());
    return select(leads, c, moved);
}

// The step of a 32-bit level as a 16-bit lane: beyond the lane's range it moves any level past
// both ends just the same.
inline short step16(int step) {
    return short(std::clamp(step, -32768, 32767));
}

// Level at shift of each 32-bit pixel of two registers, as eight 16-bit lanes.
inline __m128i levels8(__m128i w0, __m128i w1, int shift) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(w0, _mm_cvtsi32_si128(shift)), byte),
                           _mm_and_si128(_mm_srl_epi32(w1, _mm_cvtsi32_si128(shift)), byte));
}

void boostVector32(UInt8* p, int n, const Boost& k) {
    const __m128i m = _mm_set1_epi16(short(k.m)), top = _mm_set1_epi16(short(k.top));
    const __m128i sR = _mm_set1_epi16(step16(k.dR * k.f)), sG = _mm_set1_epi16(step16(k.dG * k.f)),
                  sB = _mm_set1_epi16(step16(k.dB * k.f));
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    int i = 0;
    // Eight pixels a step, in 16-bit lanes; in memory A, R, G, B, so as a little-endian word alpha
    // is the low byte.
    for (; i + 8 <= n; i += 8, p += 32) {
        const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        __m128i R = levels8(w0, w1, 8), G = levels8(w0, w1, 16), B = levels8(w0, w1, 24);
        R = lead16(R, G, B, m, sR, top);
        G = lead16(G, R, B, m, sG, top);
        B = lead16(B, R, G, m, sB, top);
        const __m128i ar = _mm_unpacklo_epi8(opaque, _mm_packus_epi16(R, R));
        const __m128i gb = _mm_unpacklo_epi8(_mm_packus_epi16(G, G), _mm_packus_epi16(B, B));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(ar, gb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_unpackhi_epi16(ar, gb));
    }
    boostPlain32(p, n - i, k);
}

void boostVector16(UInt8* p, int n, const Boost& k) {
    const __m128i five = _mm_set1_epi16(31), m = _mm_set1_epi16(short(k.m)),
                  top = _mm_set1_epi16(short(k.top));
    const __m128i sR = _mm_set1_epi16(short(k.dR)), sG = _mm_set1_epi16(short(k.dG)),
                  sB = _mm_set1_epi16(short(k.dB));
    int i = 0;
    for (; i + 8 <= n; i += 8, p += 16) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8)); // stored big-endian
        __m128i R = _mm_and_si128(_mm_srli_epi16(w, 10), five);
        __m128i G = _mm_and_si128(_mm_srli_epi16(w, 5), five);
        __m128i B = _mm_and_si128(w, five);
        R = lead16(R, G, B, m, sR, top);
        G = lead16(G, R, B, m, sG, top);
        B = lead16(B, R, G, m, sB, top);
        __m128i o = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(R, 10), _mm_slli_epi16(G, 5)), B);
        o = _mm_or_si128(_mm_slli_epi16(o, 8), _mm_srli_epi16(o, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), o);
    }
    boostPlain16(p, n - i, k);
}

} // namespace

void ColorUp(GWorldPtr world, Rect rect, short dR, short dG, short dB) {
    if (!world || (dR == 0 && dG == 0 && dB == 0)) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || !(**pm).baseAddr) return;
    const int depth = (**pm).pixelSize;
    if (depth != 16 && depth != 32) return;
    Rect r;
    if (!SectRect(&rect, &(**pm).bounds, &r)) return;
    const bool deep = depth == 32;
    const Boost k{deep ? 8 : 1, deep ? 8 : 1, deep ? 255 : 31, dR, dG, dB};
    const bool vector = gHasSSE != 0;
    const int n = r.right - r.left;
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* p = pixelAddress(pm, r.left, v);
        if (deep)
            (vector ? boostVector32 : boostPlain32)(p, n, k);
        else
            (vector ? boostVector16 : boostPlain16)(p, n, k);
    }
}

void EmphasisColor(GWorldPtr world, Rect rect, short channel) {
    enum Which { kRed, kGreen, kBlue };
    Which which;
    switch (UInt16(channel)) {
    case 0x7C00:
        which = kRed;
        break;
    case 0x03E0:
        which = kGreen;
        break;
    case 0x001F:
        which = kBlue;
        break;
    default:
        return;
    }
    PixMapHandle pm = q7n::color::directMap(world, rect);
    if (!pm) return;
    const int bpp = GetPixDepth(pm) / 8;
    // 32-bit levels are compared at 5-bit precision against the same rule.
    const int dark = bpp == 4 ? 160 : 20, shift = bpp == 4 ? 3 : 0, top = bpp == 4 ? 255 : 31;
    q7n::color::eachPixel(pm, rect, [&](UInt8* p) {
        q7n::color::Levels l = q7n::color::levelsAt(p, bpp);
        int& c = which == kRed ? l.r : which == kGreen ? l.g : l.b;
        int& o1 = which == kRed ? l.g : l.r;
        int& o2 = which == kBlue ? l.g : l.b;
        if (o1 < dark && o2 < dark && (o1 >> shift) <= (c >> shift) && (o2 >> shift) <= (c >> shift)) {
            c = std::min(top, 2 * c);
            o1 >>= 1;
            o2 >>= 1;
        }
        q7n::color::storeLevels(p, bpp, l, -1);
    });
}
