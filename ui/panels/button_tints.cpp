// The red and grey tints of the special toolbar buttons, one pass over the button's points.
#include "ui/panels/button_tints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace q7n::ui {
namespace {

// alpha / 255 > 0.5 and alpha / 255 > 0.1, in whole steps.
constexpr std::uint32_t kRedAlphaMin = 128;
constexpr std::uint32_t kGreyAlphaMin = 26;

// c × 0.75 to the nearest step (halves up).
inline std::uint32_t threeQuarters(std::uint32_t c) {
    return (3 * c + 2) >> 2;
}
// c - (c - 0.5) × 0.6 = 0.4 c + 0.3 (always inside 0 … 1), to the nearest step (halves up).
inline std::uint32_t greyed(std::uint32_t c) {
    return (4 * c + 770) / 10;
}

inline std::uint32_t redOf(std::uint32_t p) {
    const std::uint32_t t =
        (p & 0xFFFF0000u) | (threeQuarters((p >> 8) & 0xFFu) << 8) | threeQuarters(p & 0xFFu);
    return (p >> 24) >= kRedAlphaMin ? t : 0u;
}
inline std::uint32_t greyOf(std::uint32_t p) {
    const std::uint32_t t = (p & 0xFF000000u) | (greyed((p >> 16) & 0xFFu) << 16) |
                            (greyed((p >> 8) & 0xFFu) << 8) | greyed(p & 0xFFu);
    return (p >> 24) >= kGreyAlphaMin ? t : 0u;
}

// Source-over of two unpremultiplied colours (top over bottom).
std::uint32_t over(std::uint32_t top, std::uint32_t bottom) {
    const double ta = double(top >> 24) / 255.0;
    const double ba = double(bottom >> 24) / 255.0;
    const double oa = ta + ba * (1.0 - ta);
    if (oa <= 0.0) return 0u;
    auto channel = [&](int shift) {
        const double t = double((top >> shift) & 0xFFu);
        const double b = double((bottom >> shift) & 0xFFu);
        const double c = (t * ta + b * ba * (1.0 - ta)) / oa;
        return std::uint32_t(std::clamp(std::lround(c), 0L, 255L)) << shift;
    };
    const auto a = std::uint32_t(std::clamp(std::lround(oa * 255.0), 0L, 255L));
    return (a << 24) | channel(16) | channel(8) | channel(0);
}

inline std::uint32_t tintOf(std::uint32_t p, bool red, bool grey) {
    if (red && grey) {
        const std::uint32_t r = redOf(p), g = greyOf(p);
        if (r == 0) return g;
        if (g == 0) return r;
        return over(g, r);
    }
    return red ? redOf(p) : grey ? greyOf(p) : 0u;
}

bool fits(std::size_t size, int width, int height, std::ptrdiff_t stride) {
    if (width <= 0 || height <= 0 || stride < width) return false;
    return std::size_t(stride) * std::size_t(height - 1) + std::size_t(width) <= size;
}

} // namespace

std::uint32_t redTintPixel(std::uint32_t argb) {
    return redOf(argb);
}
std::uint32_t greyTintPixel(std::uint32_t argb) {
    return greyOf(argb);
}

void buttonTintPass(const TintPicture& picture, const TintTarget& target, bool red, bool grey) {
    if (!fits(picture.pixels.size(), picture.width, picture.height, picture.stride)) return;
    if (!fits(target.pixels.size(), target.width, target.height, target.stride)) return;
    const std::uint32_t* src = picture.pixels.data();
    std::uint32_t* dst = target.pixels.data();
    const int w = target.width, h = target.height;

    if (picture.width == w && picture.height == h) {
        // The common case: the picture drawn at its own size. The red-only loop is branch-free so
        // that the compiler can vectorise it.
        for (int y = 0; y < h; ++y) {
            const std::uint32_t* s = src + picture.stride * y;
            std::uint32_t* d = dst + target.stride * y;
            if (red && !grey) {
                for (int x = 0; x < w; ++x) d[x] = redOf(s[x]);
            } else {
                for (int x = 0; x < w; ++x) d[x] = tintOf(s[x], red, grey);
            }
        }
        return;
    }
    // Each whole point of the bounds reads the picture at the proportional point.
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = src + picture.stride * ((std::int64_t(y) * picture.height) / h);
        std::uint32_t* d = dst + target.stride * y;
        for (int x = 0; x < w; ++x) d[x] = tintOf(s[(std::int64_t(x) * picture.width) / w], red, grey);
    }
}

} // namespace q7n::ui
