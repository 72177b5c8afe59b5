#include "checks/matching/ic_image_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "platform/qd/gport.h"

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

vImage_Error icNewBuffer(std::size_t width, std::size_t height, vImage_Buffer* dst) {
    *dst = vImage_Buffer{nullptr, 0, 0, 0};
    if (!makeVimage_Buffer(long(width), long(height), dst) || !dst->data) {
        *dst = vImage_Buffer{nullptr, 0, 0, 0};
        return kvImageMemoryAllocationError;
    }
    return kvImageNoError;
}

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
    const std::uint8_t turn = mode == 0   ? kRotate270DegreesCounterClockwise
                              : mode == 1 ? kRotate90DegreesCounterClockwise
                                          : kRotate180DegreesCounterClockwise;
    const Pixel_8888 black = {255, 0, 0, 0};
    return vImageRotate90_ARGB8888(src, dst, turn, black, kvImageBackgroundColorFill | kvImageDoNotTile);
}

vImage_Error vImageHorizontal_Reflections(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!dst) return kvImageNullPointerArgument;
    if (!icUsable(src)) {
        *dst = vImage_Buffer{nullptr, 0, 0, 0};
        return kvImageNullPointerArgument;
    }
    const vImage_Error made = icNewBuffer(src->width, src->height, dst);
    if (made != kvImageNoError) return made;
    return vImageHorizontalReflect_ARGB8888(src, dst, kvImageNoFlags);
}

void vimageGray(vImage_Buffer* buffer) {
    if (!icUsable(buffer)) return;
    icEachPixel(*buffer, [](UInt8* p) { p[1] = p[2] = p[3] = UInt8((p[1] + p[2] + p[3]) / 3); });
}

int vimageBW(vImage_Buffer* buffer, int level) {
    if (!icUsable(buffer)) return 0;
    icEachPixel(*buffer, [level](UInt8* p) {
        const UInt8 v = (p[1] + p[2] + p[3]) / 3 > level ? 255 : 0;
        p[0] = 255;
        p[1] = p[2] = p[3] = v;
    });
    return int(buffer->height);
}

int OtsuThreshold(const vImage_Buffer* buffer) {
    if (!icUsable(buffer)) return 0;
    // The grey histogram counted straight from the pixels: the grey copy's three channel
    // histograms are three times this one, which normalising takes out. Four partial counts keep
    // neighbouring pixels of one grey from waiting on each other.
    static const auto third = [] {
        std::array<UInt8, 766> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = UInt8(i / 3);
        return t;
    }();
    std::array<std::array<std::uint32_t, 256>, 4> parts{};
    for (std::size_t y = 0; y < buffer->height; ++y) {
        const UInt8* p = icRow(*buffer, y);
        for (std::size_t x = 0; x < buffer->width; ++x, p += 4)
            ++parts[x & 3][third[std::size_t(p[1] + p[2] + p[3])]];
    }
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
        const int otsu = OtsuThreshold(a);
        vimageBW(a, otsu);
        if (b) vimageBW(b, otsu);
        if (!blur) return 0;
        vImageBlur(a, k);
        if (b) vImageBlur(b, k);
        return 0;
    }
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
