/*
 * Turns, mirrors, greys, thresholds and profiles 32-bit ARGB pictures. The turns, the mirror and
 * the profiles write to new memory, while the grey and two-tone operations overwrite the pixels
 * they are given. The turns and the grey histogram have an SSE2 path, chosen by gHasSSE, with
 * plain code finishing the pixels that fill no whole block. The histogram yields the Otsu level
 * for the fixed two-tone cut; the adaptive variants go to cvAdaptiveThreshold instead.
 */
#include "checks/matching/ic_image_ops.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "platform/qd/gport.h"
#include "platform/system/system_globals.h"

namespace {

UInt8* icRow(const vImage_Buffer& b, std::size_t y) {
    return static_cast<UInt8*>(b.data) + y * b.rowBytes;
}

bool icUsable(const vImage_Buffer* b) {
    return b && b->data && b->width && b->height;
}

template <typename Fn> void icEachPixel(const vImage_Buffer& b, Fn fn) {
    for (std::size_t y = 0; y < b.height; ++y) {
        UInt8* p = icRow(b, y);
        for (std::size_t x = 0; x < b.width; ++x, p += 4) fn(p);
    }
}

// dst is emptied first and again on failure, so a failed call leaves no pointer in it. Its former
// pixels are not freed, and it must not be the caller's src as well, whose description would be
// lost here.
vImage_Error icNewBuffer(std::size_t width, std::size_t height, vImage_Buffer* dst) {
    *dst = vImage_Buffer{nullptr, 0, 0, 0};
    if (!makeVimage_Buffer(long(width), long(height), dst) || !dst->data) {
        *dst = vImage_Buffer{nullptr, 0, 0, 0};
        return kvImageMemoryAllocationError;
    }
    return kvImageNoError;
}

// Sums the channel over each column or row, then divides by the sum of all: column sums of 10, 30
// and 60 give 0.1, 0.3 and 0.6 with peak 0.6. peak is cleared before any test, so the early
// returns leave it at 0. The array comes from calloc, so a dark channel can return it as it is.
float* icProfile(const vImage_Buffer* buffer, float* peak, int channel, bool columns) {
    if (peak) *peak = 0;
    if (!icUsable(buffer) || channel < 0 || channel > 3) return nullptr;
    const std::size_t n = columns ? buffer->width : buffer->height;
    std::vector<double> sums(n, 0.0);
    double total = 0;
    for (std::size_t y = 0; y < buffer->height; ++y) {
        const UInt8* p = icRow(*buffer, y) + channel;
        for (std::size_t x = 0; x < buffer->width; ++x, p += 4) {
            sums[columns ? x : y] += *p;
            total += *p;
        }
    }
    auto* out = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (!out) return nullptr;
    if (total <= 0) return out; // a dark channel has no shape to normalise
    float best = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = float(sums[i] / total);
        best = std::max(best, out[i]);
    }
    if (peak) *peak = best;
    return out;
}

// Where source pixel (x, y) of a w × h image lands in the turned copy: (column, row).
struct IcTurnPlace {
    std::size_t col, row;
};
// In a picture 4 wide and 3 high, pixel (0, 0) goes to column 2, row 0 in mode 0, to column 0, row
// 3 in mode 1, and to column 3, row 2 otherwise.
inline IcTurnPlace icTurnPlace(int mode, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
    switch (mode) {
    case 0:
        return {h - 1 - y, x}; // a quarter turn clockwise
    case 1:
        return {y, w - 1 - x}; // a quarter turn counter-clockwise
    default:
        return {w - 1 - x, h - 1 - y};
    }
}

// The plain turn of the source pixels x0 <= x < x1, y0 <= y < y1.
void icTurnPlain(const vImage_Buffer& src, const vImage_Buffer& dst, int mode, std::size_t x0, std::size_t x1,
                 std::size_t y0, std::size_t y1) {
    for (std::size_t y = y0; y < y1; ++y) {
        const UInt8* s = icRow(src, y) + 4 * x0;
        for (std::size_t x = x0; x < x1; ++x, s += 4) {
            const IcTurnPlace at = icTurnPlace(mode, x, y, src.width, src.height);
            std::memcpy(icRow(dst, at.row) + 4 * at.col, s, 4);
        }
    }
}

// The vector turn of the source's whole 4 × 4 blocks: each block is transposed in registers (the
// quarter turns) or each row of four reversed (the half turn), walked in tiles of 32 × 32 pixels
// so that the rows read and written stay in the cache. Returns the part it did not cover: the
// columns from the returned width and the rows from the returned height on.
template <int Mode>
std::pair<std::size_t, std::size_t> icTurnVector(const vImage_Buffer& src, const vImage_Buffer& dst) {
    constexpr std::size_t kTile = 32;
    const std::size_t w = src.width, h = src.height, w4 = w & ~std::size_t(3), h4 = h & ~std::size_t(3);
    auto* const s0 = static_cast<const UInt8*>(src.data);
    auto* const d0 = static_cast<UInt8*>(dst.data);
    const std::size_t srb = src.rowBytes, drb = dst.rowBytes;
    auto load = [=](std::size_t x, std::size_t y) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + y * srb + 4 * x));
    };
    auto store = [=](std::size_t col, std::size_t row, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + row * drb + 4 * col), v);
    };
    // 0x1B reverses the order of the four pixels, and the group starting at x lands at w - 4 - x.
    // Rows are handled one at a time here, so all h of them are covered and only the columns from
    // w4 on remain.
    if constexpr (Mode == 2) {
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w4; x += 4)
                store(w - 4 - x, h - 1 - y, _mm_shuffle_epi32(load(x, y), 0x1B));
        return {w4, h};
    } else {
        for (std::size_t ty = 0; ty < h4; ty += kTile)
            for (std::size_t tx = 0; tx < w4; tx += kTile) {
                const std::size_t ey = std::min(h4, ty + kTile), ex = std::min(w4, tx + kTile);
                for (std::size_t y = ty; y < ey; y += 4)
                    for (std::size_t x = tx; x < ex; x += 4) {
                        // Mode 0 reads each source column upward into a destination row.
                        const __m128i r0 = load(x, Mode == 0 ? y + 3 : y),
                                      r1 = load(x, Mode == 0 ? y + 2 : y + 1);
                        const __m128i r2 = load(x, Mode == 0 ? y + 1 : y + 2),
                                      r3 = load(x, Mode == 0 ? y : y + 3);
                        // Single pixels and then pairs are interleaved, which leaves in c0 the
                        // first pixel of r0, r1, r2 and r3, in c1 the second, and so on: each
                        // register now holds one source column.
                        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
                        const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
                        const __m128i c0 = _mm_unpacklo_epi64(t0, t1), c1 = _mm_unpackhi_epi64(t0, t1);
                        const __m128i c2 = _mm_unpacklo_epi64(t2, t3), c3 = _mm_unpackhi_epi64(t2, t3);
                        if constexpr (Mode == 0) {
                            // Source row y + 3 maps to destination column h - 1 - (y + 3) = h - 4
                            // - y, the leftmost of the four, which is why it had to be loaded as
                            // r0.
                            store(h - 4 - y, x, c0);
                            store(h - 4 - y, x + 1, c1);
                            store(h - 4 - y, x + 2, c2);
                            store(h - 4 - y, x + 3, c3);
                        } else {
                            store(y, w - 1 - x, c0);
                            store(y, w - 2 - x, c1);
                            store(y, w - 3 - x, c2);
                            store(y, w - 4 - x, c3);
                        }
                    }
            }
        return {w4, h4};
    }
}

// The turned copy. Each turn covers the whole destination, so no background is left to fill; the
// bytes are those of the vector layer's quarter turn with an opaque black background. The vector
// path (gHasSSE) and the plain one give the same bytes.
void icTurn(const vImage_Buffer& src, const vImage_Buffer& dst, int mode, bool vector) {
    std::pair<std::size_t, std::size_t> done{0, 0};
    if (vector)
        done = mode == 0 ? icTurnVector<0>(src, dst)
                         : (mode == 1 ? icTurnVector<1>(src, dst) : icTurnVector<2>(src, dst));
    const auto [wv, hv] = done;
    // The rest is the right-hand columns over the full height, then the bottom rows under the
    // covered columns. A quarter turn of 10 × 7 pixels has 8 × 4 done, leaving columns 8 and 9 in
    // all rows and columns 0 to 7 in rows 4 to 6. Without the vector path wv is 0 and the first
    // call does everything.
    icTurnPlain(src, dst, mode, wv, src.width, 0, src.height);
    icTurnPlain(src, dst, mode, 0, wv, hv, src.height);
}

// Grey counts in four parts, so that neighbouring pixels of one grey do not wait on each other.
using IcGreyCounts = std::array<std::array<std::uint32_t, 256>, 4>;

void icCountGreysPlain(const UInt8* p, std::size_t n, IcGreyCounts& parts) {
    static const auto third = [] {
        std::array<UInt8, 766> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = UInt8(i / 3);
        return t;
    }();
    for (std::size_t x = 0; x < n; ++x, p += 4) ++parts[x & 3][third[std::size_t(p[1] + p[2] + p[3])]];
}

// Sixteen pixels a step: the channel sum in each 32-bit lane, divided by 3 as (sum × 21846) >> 16
// (exact for sums up to 765), packed to bytes and counted from two 64-bit words.
std::size_t icCountGreysVector(const UInt8* p, std::size_t n, IcGreyCounts& parts) {
    const __m128i low = _mm_set1_epi32(0xFF), third = _mm_set1_epi32(21846);
    std::uint32_t* c0 = parts[0].data();
    std::uint32_t* c1 = parts[1].data();
    std::uint32_t* c2 = parts[2].data();
    std::uint32_t* c3 = parts[3].data();
    std::size_t x = 0;
    for (; x + 16 <= n; x += 16, p += 64) {
        __m128i g[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            // The little-endian load puts alpha in the low byte, so red, green and blue start at
            // bits 8, 16 and 24; blue needs no mask because the shift fills with zeros.
            const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(v, 8), low),
                                                            _mm_and_si128(_mm_srli_epi32(v, 16), low)),
                                              _mm_srli_epi32(v, 24));
            // Each sum fits the low 16 bits of its lane, so the high half of the 16-bit product is
            // the whole quotient: a sum of 764 gives 254 and 765 gives 255. The upper halves
            // multiply to 0.
            g[k] = _mm_mulhi_epu16(sum, third);
        }
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(g[0], g[1]), _mm_packs_epi32(g[2], g[3]));
        for (const std::uint64_t w : {std::uint64_t(_mm_cvtsi128_si64(packed)),
                                      std::uint64_t(_mm_cvtsi128_si64(_mm_srli_si128(packed, 8)))}) {
            ++c0[w & 255];
            ++c1[(w >> 8) & 255];
            ++c2[(w >> 16) & 255];
            ++c3[(w >> 24) & 255];
            ++c0[(w >> 32) & 255];
            ++c1[(w >> 40) & 255];
            ++c2[(w >> 48) & 255];
            ++c3[w >> 56];
        }
    }
    return x;
}

void icCountGreys(const vImage_Buffer& b, IcGreyCounts& parts, bool vector) {
    for (std::size_t y = 0; y < b.height; ++y) {
        const UInt8* p = icRow(b, y);
        const std::size_t done = vector ? icCountGreysVector(p, b.width, parts) : 0;
        icCountGreysPlain(p + 4 * done, b.width - done, parts);
    }
}

} // namespace

vImage_Error vImageRotate90(const vImage_Buffer* src, vImage_Buffer* dst, int mode) {
    if (!dst) return kvImageNullPointerArgument;
    if (!icUsable(src)) {
        *dst = vImage_Buffer{nullptr, 0, 0, 0};
        return kvImageNullPointerArgument;
    }
    const bool quarter = mode == 0 || mode == 1;
    const vImage_Error made =
        icNewBuffer(quarter ? src->height : src->width, quarter ? src->width : src->height, dst);
    if (made != kvImageNoError) return made;
    icTurn(*src, *dst, mode, gHasSSE != 0);
    return kvImageNoError;
}

vImage_Error vImageHorizontal_Reflections(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!dst) return kvImageNullPointerArgument;
    if (!icUsable(src)) {
        *dst = vImage_Buffer{nullptr, 0, 0, 0};
        return kvImageNullPointerArgument;
    }
    // Once the block exists dst keeps it whatever the reflection returns, so the caller has it to
    // free even after an error from there.
    const vImage_Error made = icNewBuffer(src->width, src->height, dst);
    if (made != kvImageNoError) return made;
    return vImageHorizontalReflect_ARGB8888(src, dst, kvImageNoFlags);
}

void vimageGray(vImage_Buffer* buffer) {
    if (!icUsable(buffer)) return;
    icEachPixel(*buffer, [](UInt8* p) { p[1] = p[2] = p[3] = UInt8((p[1] + p[2] + p[3]) / 3); });
}

// The comparison is strict, so a grey equal to level turns black. Levels outside the byte range
// work too: -1 makes every pixel white, and 255 or more makes every pixel black.
int vimageBW(vImage_Buffer* buffer, int level) {
    if (!icUsable(buffer)) return 0;
    icEachPixel(*buffer, [level](UInt8* p) {
        const UInt8 v = (p[1] + p[2] + p[3]) / 3 > level ? 255 : 0;
        p[0] = 255;
        p[1] = p[2] = p[3] = v;
    });
    return int(buffer->height);
}

// Walks the level upward while w gathers the share of pixels at or below it and m their part of
// the mean. With half the pixels at 50 and half at 200 the mean is 125, and level 50 gives w 0.5,
// m 25, d 37.5 and variance 5625. Levels 51 to 199 only tie, so 50 is kept, and vimageBW then
// makes 50 black and 200 white.
int OtsuThreshold(const vImage_Buffer* buffer) {
    if (!icUsable(buffer)) return 0;
    // The grey histogram counted straight from the pixels: the grey copy's three channel
    // histograms are three times this one, which normalising takes out.
    IcGreyCounts parts{};
    icCountGreys(*buffer, parts, gHasSSE != 0);
    std::array<double, 256> h{};
    for (std::size_t i = 0; i < 256; ++i)
        h[i] = double(parts[0][i]) + parts[1][i] + parts[2][i] + parts[3][i];
    const double total = double(buffer->width) * double(buffer->height);
    double mean = 0;
    for (int i = 0; i < 256; ++i) mean += i * (h[std::size_t(i)] / total);
    double w = 0, m = 0, best = 0;
    int level = 0;
    for (int i = 0; i < 256; ++i) {
        const double p = h[std::size_t(i)] / total;
        w += p;
        m += i * p;
        const double d = mean * w - m;
        const double s = d * d / ((1 - w) * w);
        // Below the darkest grey w is 0 and the quotient 0 / 0 is not a number. A picture of one
        // single grey meets no other case and returns 0.
        if (std::isnan(s)) continue;
        if (s > best) {
            best = s;
            level = i;
        }
    }
    return level;
}

int vImage_autoBW(vImage_Buffer* buffer, int offset) {
    return vimageBW(buffer, OtsuThreshold(buffer) + offset);
}

void vImage_autoBW(vImage_Buffer* buffer) {
    if (!icUsable(buffer)) return;
    cvAdaptiveThreshold(buffer, int(std::min(buffer->height, buffer->width) / 4), -2);
}

void vImage_autoBW_for_Body(vImage_Buffer* buffer) {
    if (!icUsable(buffer)) return;
    if (gMMCBIs198_RGB) {
        const int from = gSideLedIsBlue ? 3 : 1;
        icEachPixel(*buffer, [from](UInt8* p) { p[1] = p[2] = p[3] = p[from]; });
    }
    // The mean is taken after the channel copy, so under RGB lighting it is that of the chosen
    // colour alone. Dividing by 3 only at the end keeps the rounding of single pixels out of it.
    double sum = 0;
    icEachPixel(*buffer, [&sum](UInt8* p) { sum += p[1] + p[2] + p[3]; });
    const double meanGrey = sum / (double(buffer->width) * double(buffer->height)) / 3;
    cvAdaptiveThreshold(buffer, int(std::min(buffer->height, buffer->width) / 4), meanGrey <= 128 ? -2 : 2);
}

int filterBodyBW(vImage_Buffer* a, vImage_Buffer* b, int automatic, float level, int blur) {
    const int k = blur ? 2 * blur + 1 : 0;
    if (automatic) {
        if (!a) {
            if (b && blur) vImageBlur(b, k);
            return 0;
        }
        // a must be measured before it is cut, since the cut leaves only 0 and 255 in it; b is cut
        // at a's level, not at one of its own.
        const int otsu = OtsuThreshold(a);
        vimageBW(a, otsu);
        if (b) vimageBW(b, otsu);
        if (!blur) return 0;
        vImageBlur(a, k);
        if (b) vImageBlur(b, k);
        return 0;
    }
    // The product is cut to a whole number, so level 0.5 gives 127 and greys from 128 up turn
    // white.
    const int fixed = int(level * 255);
    for (vImage_Buffer* x : {a, b}) {
        if (!x) continue;
        vimageBW(x, fixed);
        if (blur) vImageBlur(x, k);
    }
    return 0;
}

float* vImageSampling_X(const vImage_Buffer* buffer, float* peak, int channel) {
    return icProfile(buffer, peak, channel, true);
}

float* vImageSampling_Y(const vImage_Buffer* buffer, float* peak, int channel) {
    return icProfile(buffer, peak, channel, false);
}

// Each arc call first draws a straight line from the current point to where its arc begins, so
// three of the edges need no call of their own, and closing the path draws the one at x. The
// radius is used as given; beyond half the shorter side the corners would overlap.
void addRoundRectPath(CGContextRef context, CGRect rect, float radius) {
    if (!context) return;
    const CGFloat x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height, r = radius;
    CGContextMoveToPoint(context, x, y + r);
    CGContextAddArcToPoint(context, x, y, x + w, y, r);
    CGContextAddArcToPoint(context, x + w, y, x + w, y + h, r);
    CGContextAddArcToPoint(context, x + w, y + h, x, y + h, r);
    CGContextAddArcToPoint(context, x, y + h, x, y, r);
    CGContextClosePath(context);
}
