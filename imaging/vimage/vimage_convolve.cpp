// Integer convolution and tent blur of ARGB8888 buffers.
//
// Each band of output rows keeps a ring of padded source rows whose borders already hold what the
// edge mode asks for (repeated pixels or the background colour); every output pixel is then the
// plain sum of kernel × padded pixels. The vector path keeps 16-bit sums, which is exact while 255 × the
// larger of the positive and negative coefficient sums plus divisor / 2 stays below 32768; wider kernels take
// the plain path. Both paths give the same bytes.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>

#include "imaging/vimage/bands_impl.h"
#include "imaging/vimage/mat_view.h"
#include "imaging/vimage/vimage.h"
#include "imaging/vimage/vimage_common_impl.h"
#include "platform/system/system_globals.h"

namespace q7n::vimage {

namespace {

struct Tap {
    int dy;
    int dxBytes;
    int coeff;
};

// Exact floor(x / d) for 0 <= x < 32768 by a 16-bit multiply-high: with k = floor(log2 d) and
// m = ceil(2^(16+k) / d) < 2^16, floor(x * m / 2^(16+k)) equals floor(x / d) because x * d < 2^(16+k).
struct Divider {
    int d;
    int shift;
    std::uint16_t magic;
    bool pow2;
};

Divider makeDivider(int d) {
    Divider v{d, 0, 0, false};
    int k = 0;
    while ((2 << k) <= d) ++k;
    v.shift = k;
    if ((d & (d - 1)) == 0) {
        v.pow2 = true;
    } else {
        v.magic = std::uint16_t(((1u << (16 + k)) + unsigned(d) - 1) / unsigned(d));
    }
    return v;
}

inline __m128i divide16(__m128i x, const Divider& dv) {
    if (dv.pow2) return _mm_srli_epi16(x, dv.shift);
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(dv.magic))), dv.shift);
}

inline std::uint8_t finish(long long sum, int divisor) {
    if (sum <= 0) return 0;
    long long q = (sum + divisor / 2) / divisor;
    return std::uint8_t(q > 255 ? 255 : q);
}

// out[t] for t in [0, bytes) from the padded rows.
void convolveRowPlain(const std::vector<const std::uint8_t*>& rows, const std::vector<Tap>& taps, int divisor,
                      std::uint8_t* out, int bytes, std::vector<int>& acc) {
    acc.assign(std::size_t(bytes), 0);
    for (const Tap& tp : taps) {
        const std::uint8_t* s = rows[std::size_t(tp.dy)] + tp.dxBytes;
        int c = tp.coeff;
        for (int t = 0; t < bytes; ++t) acc[std::size_t(t)] += c * s[t];
    }
    for (int t = 0; t < bytes; ++t) out[t] = finish(acc[std::size_t(t)], divisor);
}

void convolveRowSSE2(const std::vector<const std::uint8_t*>& rows, const std::vector<Tap>& taps, int divisor,
                     const Divider& dv, std::uint8_t* out, int bytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(short(divisor / 2));
    int t = 0;
    for (; t + 16 <= bytes; t += 16) {
        __m128i lo = zero, hi = zero;
        for (const Tap& tp : taps) {
            __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[std::size_t(tp.dy)] + tp.dxBytes + t));
            __m128i c = _mm_set1_epi16(short(tp.coeff));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), c));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), c));
        }
        lo = _mm_add_epi16(_mm_max_epi16(lo, zero), half);
        hi = _mm_add_epi16(_mm_max_epi16(hi, zero), half);
        // A clipped-to-zero sum plus divisor / 2 still divides to 0, as the plain rule gives.
        __m128i q = _mm_packus_epi16(divide16(lo, dv), divide16(hi, dv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), q);
    }
    for (; t < bytes; ++t) {
        long long sum = 0;
        for (const Tap& tp : taps) sum += tp.coeff * rows[std::size_t(tp.dy)][tp.dxBytes + t];
        out[t] = finish(sum, divisor);
    }
}

vImage_Error checkPair(const vImage_Buffer* src, const vImage_Buffer* dest, vImagePixelCount offX,
                       vImagePixelCount offY) {
    if (!src || !dest || !src->data || !dest->data) return kvImageNullPointerArgument;
    if (offX != 0) return kvImageInvalidOffset_X;
    if (offY != 0) return kvImageInvalidOffset_Y;
    if (dest->width > src->width || dest->height > src->height) return kvImageRoiLargerThanInputBuffer;
    return kvImageNoError;
}

int edgeMode(vImage_Flags flags) {
    vImage_Flags e =
        flags & (kvImageCopyInPlace | kvImageBackgroundColorFill | kvImageEdgeExtend | kvImageTruncateKernel);
    if (e == 0 || (e & (e - 1)) != 0) return -1;
    return int(e);
}

// The source padded by (kh / 2, kw / 2) on each side, filled as the edge mode says. Copy-in-place and
// truncated kernels are handled per pixel afterwards; their padding is irrelevant.
cv::Mat padded(const vImage_Buffer& src, int kh, int kw, int mode, const Pixel_8888 bg) {
    cv::Mat s = matOver(src, CV_8UC4);
    cv::Mat p;
    if (mode == kvImageBackgroundColorFill) {
        cv::Scalar fill = bg ? cv::Scalar(bg[0], bg[1], bg[2], bg[3]) : cv::Scalar::all(0);
        cv::copyMakeBorder(s, p, kh / 2, kh / 2, kw / 2, kw / 2, cv::BORDER_CONSTANT, fill);
    } else {
        cv::copyMakeBorder(s, p, kh / 2, kh / 2, kw / 2, kw / 2, cv::BORDER_REPLICATE);
    }
    return p;
}

// Pixels where the kernel does not fit inside the source, for the two modes that do not pad.
void fixBorders(const vImage_Buffer& src, const vImage_Buffer& dest, const std::int16_t* kernel, int kh,
                int kw, int divisor, int mode) {
    int H = int(src.height), W = int(src.width);
    auto inside = [&](int x, int y) {
        return x >= kw / 2 && x < W - kw / 2 && y >= kh / 2 && y < H - kh / 2;
    };
    for (int y = 0; y < int(dest.height); ++y) {
        for (int x = 0; x < int(dest.width); ++x) {
            if (inside(x, y)) continue;
            auto* o = pixelAt(dest, x, y);
            const auto* sp = pixelAt(src, x, y);
            if (mode == kvImageCopyInPlace) {
                std::memcpy(o, sp, 4);
                continue;
            }
            for (int ch = 0; ch < 4; ++ch) {
                long long sum = 0;
                for (int i = 0; i < kh; ++i) {
                    int yy = y + i - kh / 2;
                    if (yy < 0 || yy >= H) continue;
                    for (int j = 0; j < kw; ++j) {
                        int xx = x + j - kw / 2;
                        if (xx < 0 || xx >= W) continue;
                        sum += kernel[i * kw + j] * pixelAt(src, xx, yy)[ch];
                    }
                }
                o[ch] = finish(sum, divisor);
            }
        }
    }
}

void restoreAlpha(const vImage_Buffer& src, const vImage_Buffer& dest,
                  const std::vector<std::uint8_t>& alpha) {
    for (int y = 0; y < int(dest.height); ++y)
        for (int x = 0; x < int(dest.width); ++x)
            pixelAt(dest, x, y)[0] = alpha[std::size_t(y) * dest.width + x];
    (void)src;
}

std::vector<std::uint8_t> saveAlpha(const vImage_Buffer& src, const vImage_Buffer& dest) {
    std::vector<std::uint8_t> a(std::size_t(dest.height) * dest.width);
    for (int y = 0; y < int(dest.height); ++y)
        for (int x = 0; x < int(dest.width); ++x) a[std::size_t(y) * dest.width + x] = pixelAt(src, x, y)[0];
    return a;
}

} // namespace

namespace {

// Builds padded source row sy (outside the image: the edge row or the background) with kw / 2
// pixels of padding on each side.
void padRow(const vImage_Buffer& src, int sy, int kw, int mode, const Pixel_8888 bg, std::uint8_t* out) {
    int W = int(src.width), H = int(src.height), pad = kw / 2;
    std::uint8_t fill[4] = {0, 0, 0, 0};
    if (bg) std::memcpy(fill, bg, 4);
    if (mode == kvImageBackgroundColorFill && (sy < 0 || sy >= H)) {
        for (int x = 0; x < W + 2 * pad; ++x) std::memcpy(out + 4 * x, fill, 4);
        return;
    }
    const std::uint8_t* row = pixelAt(src, 0, std::clamp(sy, 0, H - 1));
    std::memcpy(out + 4 * pad, row, std::size_t(W) * 4);
    for (int x = 0; x < pad; ++x) {
        const std::uint8_t* l = mode == kvImageBackgroundColorFill ? fill : row;
        const std::uint8_t* r = mode == kvImageBackgroundColorFill ? fill : row + 4 * (W - 1);
        std::memcpy(out + 4 * x, l, 4);
        std::memcpy(out + 4 * (pad + W + x), r, 4);
    }
}

} // namespace

vImage_Error convolveARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, const std::int16_t* kernel,
                              int kh, int kw, int divisor, const Pixel_8888 bg, vImage_Flags flags,
                              bool allowVector) {
    if (divisor <= 0) divisor = 1;
    int mode = edgeMode(flags);
    if (mode < 0) return kvImageInvalidEdgeStyle;
    if (dest->height == 0 || dest->width == 0) return kvImageNoError;

    // Rows are read while others are written: a destination sharing the source's block gets a
    // private copy of the source first.
    std::vector<std::uint8_t> copy;
    vImage_Buffer source = *src;
    const auto* sb = static_cast<const std::uint8_t*>(src->data);
    const auto* db = static_cast<const std::uint8_t*>(dest->data);
    if (db < sb + src->height * src->rowBytes && sb < db + dest->height * dest->rowBytes) {
        copy.assign(sb, sb + src->height * src->rowBytes);
        source.data = copy.data();
    }

    std::vector<Tap> taps;
    long long pos = 0, neg = 0;
    for (int i = 0; i < kh; ++i)
        for (int j = 0; j < kw; ++j) {
            int c = kernel[i * kw + j];
            if (c == 0) continue;
            taps.push_back(Tap{i, j * 4, c});
            (c > 0 ? pos : neg) += c > 0 ? c : -c;
        }
    bool vector = allowVector && gHasSSE >= 1 && 255 * std::max(pos, neg) + divisor / 2 < 32768;
    Divider dv = makeDivider(divisor);
    bool keepAlpha = (flags & kvImageLeaveAlphaUnchanged) != 0;
    int bytes = int(dest->width) * 4;
    std::size_t padBytes = std::size_t(source.width + 2 * std::size_t(kw / 2)) * 4 + 16;

    auto band = [&](Band b) {
        // A ring of kh padded rows: source row sy lives in slot sy mod kh.
        std::vector<std::uint8_t> ring(padBytes * std::size_t(kh));
        std::vector<int> loaded(std::size_t(kh), std::numeric_limits<int>::min());
        std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(kh), nullptr);
        std::vector<int> acc;
        for (int y = b.top; y < b.bottom; ++y) {
            for (int i = 0; i < kh; ++i) {
                int sy = y + i - kh / 2;
                std::size_t slot = std::size_t(((sy % kh) + kh) % kh);
                std::uint8_t* r = ring.data() + slot * padBytes;
                if (loaded[slot] != sy) {
                    padRow(source, sy, kw, mode, bg, r);
                    loaded[slot] = sy;
                }
                rows[std::size_t(i)] = r;
            }
            std::uint8_t* o = pixelAt(*dest, 0, y);
            if (vector) {
                convolveRowSSE2(rows, taps, divisor, dv, o, bytes);
            } else {
                convolveRowPlain(rows, taps, divisor, o, bytes, acc);
            }
            if (keepAlpha) {
                const std::uint8_t* s = pixelAt(source, 0, y);
                for (int t = 0; t < bytes; t += 4) o[t] = s[t];
            }
        }
    };
    runBands(0, int(dest->height), band);
    if (mode == kvImageCopyInPlace || mode == kvImageTruncateKernel) {
        fixBorders(source, *dest, kernel, kh, kw, divisor, mode);
        if (keepAlpha)
            for (int y = 0; y < int(dest->height); ++y)
                for (int x = 0; x < int(dest->width); ++x) pixelAt(*dest, x, y)[0] = pixelAt(source, x, y)[0];
    }
    return kvImageNoError;
}

} // namespace q7n::vimage

using q7n::vimage::checkPair;

vImage_Error vImageConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void*,
                                     vImagePixelCount offX, vImagePixelCount offY, const std::int16_t* kernel,
                                     std::uint32_t kh, std::uint32_t kw, std::int32_t divisor,
                                     const Pixel_8888 backgroundColor, vImage_Flags flags) {
    if (vImage_Error e = checkPair(src, dest, offX, offY)) return e;
    if (!kernel) return kvImageNullPointerArgument;
    if (kh == 0 || kw == 0 || (kh & 1) == 0 || (kw & 1) == 0) return kvImageInvalidKernelSize;
    return q7n::vimage::convolveARGB8888(src, dest, kernel, int(kh), int(kw), divisor, backgroundColor, flags,
                                         true);
}

vImage_Error vImageTentConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void*,
                                         vImagePixelCount offX, vImagePixelCount offY, std::uint32_t kh,
                                         std::uint32_t kw, const Pixel_8888 backgroundColor,
                                         vImage_Flags flags) {
    if (vImage_Error e = checkPair(src, dest, offX, offY)) return e;
    if (kh == 0 || kw == 0 || (kh & 1) == 0 || (kw & 1) == 0) return kvImageInvalidKernelSize;
    int mode = q7n::vimage::edgeMode(flags);
    if (mode != kvImageEdgeExtend && mode != kvImageBackgroundColorFill) {
        // The tent blur is only ever asked with an extended edge; the other modes are not offered.
        return kvImageInvalidEdgeStyle;
    }
    if (dest->height == 0 || dest->width == 0) return kvImageNoError;
    int rh = int(kh) / 2, rw = int(kw) / 2;
    std::vector<std::uint8_t> alpha;
    if (flags & kvImageLeaveAlphaUnchanged) alpha = q7n::vimage::saveAlpha(*src, *dest);
    cv::Mat p = q7n::vimage::padded(*src, int(kh), int(kw), mode, backgroundColor);
    int W = int(dest->width), H = int(dest->height);
    // Horizontal pass over every padded row, then the vertical pass; sums stay exact in 64 bits.
    std::vector<long long> hsum(std::size_t(p.rows) * W * 4);
    for (int y = 0; y < p.rows; ++y) {
        const std::uint8_t* r = p.ptr<std::uint8_t>(y);
        long long* o = hsum.data() + std::size_t(y) * W * 4;
        for (int x = 0; x < W; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                long long s = 0;
                for (int j = -rw; j <= rw; ++j) s += (rw + 1 - std::abs(j)) * r[(x + rw + j) * 4 + ch];
                o[x * 4 + ch] = s;
            }
    }
    long long divisor = static_cast<long long>(rh + 1) * (rh + 1) * (rw + 1) * (rw + 1);
    for (int y = 0; y < H; ++y) {
        std::uint8_t* o = q7n::vimage::pixelAt(*dest, 0, y);
        for (int t = 0; t < W * 4; ++t) {
            long long s = 0;
            for (int i = -rh; i <= rh; ++i)
                s += (rh + 1 - std::abs(i)) * hsum[std::size_t(y + rh + i) * W * 4 + t];
            o[t] = std::uint8_t(std::min<long long>(255, (s + divisor / 2) / divisor));
        }
    }
    if (flags & kvImageLeaveAlphaUnchanged) q7n::vimage::restoreAlpha(*src, *dest, alpha);
    return kvImageNoError;
}
