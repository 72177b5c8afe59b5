// The DOAL red world. The vector path takes 8 (16-bit) or 4 (32-bit) pixels a step and finishes a
// row pixel by pixel; the plain twin handles both depths with the same results.
#include "checks/matching/doal_red.h"

#include <emmintrin.h>

#include <algorithm>

#include "imaging/pixels/pixels.h"
#include "platform/system/system_globals.h"

namespace {

// Adds one colour channel of two pictures into a third, row by row, and takes the other channels
// from the first picture. VecMakeRedWorldByDOAL checks the three worlds, clips the rectangle to
// their bounds, picks a row function by depth and vector support, and calls it for each row with
// the addresses of the same picture point in the three worlds. The vector row functions hand the
// pixels left after their last full step to the plain ones, so the two kinds must stay equal in
// result.
void row16Plain(const UInt8* a, const UInt8* b, UInt8* o, int n, bool blue) {
    for (int x = 0; x < n; ++x) {
        unsigned va = load16(a + 2 * x), vb = load16(b + 2 * x);
        unsigned shift = blue ? 0 : 10;
        unsigned s = std::min(31u, ((va >> shift) & 31) + ((vb >> shift) & 31));
        store16(o + 2 * x, UInt16((va & ~(31u << shift)) | (s << shift)));
    }
}

// The sum is computed before anything is written and stored last, over the copied channel, so o
// may be the same row as a or b.
void row32Plain(const UInt8* a, const UInt8* b, UInt8* o, int n, bool blue) {
    int c = blue ? 3 : 1;
    for (int x = 0; x < n; ++x) {
        const UInt8* pa = a + 4 * x;
        UInt8* po = o + 4 * x;
        UInt8 sum = UInt8(std::min(255, pa[c] + b[4 * x + c]));
        po[0] = 255;
        po[1] = pa[1];
        po[2] = pa[2];
        po[3] = pa[3];
        po[c] = sum;
    }
}

void row16SSE2(const UInt8* a, const UInt8* b, UInt8* o, int n, bool blue) {
    // Host-order words after a byte swap; the channel is summed with unsigned saturation at 31.
    const __m128i mask = _mm_set1_epi16(31);
    // In the swapped word blue lies in bits 0 to 4 and red in bits 10 to 14.
    const int shift = blue ? 0 : 10;
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        auto swap = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); };
        __m128i va = swap(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * x)));
        __m128i vb = swap(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * x)));
        __m128i ca = _mm_and_si128(_mm_srl_epi16(va, _mm_cvtsi32_si128(shift)), mask);
        __m128i cb = _mm_and_si128(_mm_srl_epi16(vb, _mm_cvtsi32_si128(shift)), mask);
        // Two 5-bit values add up to 62 at most, so the signed word minimum is enough: 20 + 15 =
        // 35 becomes 31.
        __m128i s = _mm_min_epi16(_mm_add_epi16(ca, cb), mask);
        // Clears just the summed field, so the top bit and the other two channels come from a.
        __m128i keep = _mm_andnot_si128(_mm_sll_epi16(mask, _mm_cvtsi32_si128(shift)), va);
        __m128i r = _mm_or_si128(keep, _mm_sll_epi16(s, _mm_cvtsi32_si128(shift)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x), swap(r));
    }
    // With n = 21 two steps take 16 pixels and five are left for here; a row of under 8 pixels is
    // done here entirely.
    row16Plain(a + 2 * x, b + 2 * x, o + 2 * x, n - x, blue);
}

void row32SSE2(const UInt8* a, const UInt8* b, UInt8* o, int n, bool blue) {
    int c = blue ? 3 : 1;
    // Byte lanes: the channel of each pixel from the saturated sum, alpha 255, the rest from a.
    alignas(16) UInt8 sel[16] = {}, alpha[16] = {};
    for (int p = 0; p < 4; ++p) {
        sel[4 * p + c] = 0xFF;
        alpha[4 * p] = 0xFF;
    }
    const __m128i selv = _mm_load_si128(reinterpret_cast<const __m128i*>(sel));
    const __m128i alphav = _mm_load_si128(reinterpret_cast<const __m128i*>(alpha));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * x));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * x));
        // All sixteen bytes are added, but selv lets through just the summed channel; 200 + 100
        // stays at 255.
        __m128i s = _mm_adds_epu8(va, vb);
        __m128i r = _mm_or_si128(_mm_and_si128(selv, s), _mm_andnot_si128(selv, va));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * x), _mm_or_si128(r, alphav));
    }
    row32Plain(a + 4 * x, b + 4 * x, o + 4 * x, n - x, blue);
}

} // namespace

void VecMakeRedWorldByDOAL(GWorldPtr first, GWorldPtr second, GWorldPtr out, Rect rect) {
    if (!first || !second || !out) return;
    PixMapHandle pms[3] = {GetGWorldPixMap(first), GetGWorldPixMap(second), GetGWorldPixMap(out)};
    for (auto pm : pms)
        if (!pm || !*pm || !GetPixBaseAddr(pm)) return;
    int depth = GetPixDepth(pms[0]);
    if ((depth != 16 && depth != 32) || GetPixDepth(pms[1]) != depth || GetPixDepth(pms[2]) != depth) return;
    PixBases pb[3];
    Rect r = rect;
    for (int i = 0; i < 3; ++i) {
        newSetPixBaseParam(pms[i], &pb[i]);
        const Rect& b = pb[i].bounds;
        // After the third pass r is the area common to the rectangle and all three bounds, so no
        // row reaches outside a world.
        r = Rect{std::max(r.top, b.top), std::max(r.left, b.left), std::min(r.bottom, b.bottom),
                 std::min(r.right, b.right)};
    }
    if (r.bottom <= r.top || r.right <= r.left) return;
    bool blue = gSideLedIsBlue != 0;
    bool vector = gHasSSE >= 1;
    auto fn = depth == 16 ? (vector ? row16SSE2 : row16Plain) : (vector ? row32SSE2 : row32Plain);
    for (int y = r.top; y < r.bottom; ++y) {
        auto p = [&](int i) { return reinterpret_cast<UInt8*>(pixAddr(&pb[i], r.left, y)); };
        fn(p(0), p(1), p(2), r.right - r.left, blue);
    }
}
