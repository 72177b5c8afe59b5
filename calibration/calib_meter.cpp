/*
 * Averages the colour of a centred part of a pixel world and turns it into the levels, needle ends
 * and item numbers of a meter. A reading runs from getRGB_HSL through measure, which takes the
 * sample rectangle, sums its channels, converts the sums to means and HSL, and stores all six
 * values in the object. rgb_hsl only hands out what the last measurement stored, so a measurement
 * must come first for current values. The needle functions keep no state, and the hit tests only
 * read fields.
 */
#include "calibration/calib_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/filters/hsl.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::calibration {

// The width is capped by the scaled height, and the rectangle is centred in the bounds. For 1600 x
// 1200 and a ratio of 0.5, the scaled size is 800 x 600, so the width becomes 600 and the result
// is left 500, top 300, right 1100, bottom 900.
Rect meterSampleArea(const Rect& bounds, float ratio) {
    const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    const int sw = int(float(w) * ratio), sh = int(float(h) * ratio);
    const int side = std::min(sw, sh);
    Rect r;
    r.left = short(bounds.left + (w - side) / 2);
    r.top = short(bounds.top + (h - sh) / 2);
    r.right = short(r.left + side);
    r.bottom = short(r.top + sh);
    return r;
}

MeterSums meterSums(GWorldPtr world, const Rect& area) {
    MeterSums s;
    if (world == nullptr) return s;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (pm == nullptr || *pm == nullptr) return s;
    const PixMap& m = **pm;
    const int top = std::max(area.top, m.bounds.top), bottom = std::min(area.bottom, m.bounds.bottom);
    const int left = std::max(area.left, m.bounds.left), right = std::min(area.right, m.bounds.right);
    if (top >= bottom || left >= right) return s;
    // Counted after clipping, so the means divide by the pixels really visited. A depth other than
    // 32 or 16 keeps this count with zero sums and reads as black.
    s.pixels = long(bottom - top) * (right - left);
    // Whole-row integer sums: a 2448-pixel row of 255s stays far inside 64 bits.
    std::uint64_t r = 0, g = 0, b = 0;
    const auto* base = reinterpret_cast<const unsigned char*>(m.baseAddr);
    if (m.pixelSize == 32) {
        for (int y = top; y < bottom; ++y) {
            const unsigned char* p =
                base + std::ptrdiff_t(y - m.bounds.top) * m.rowBytes + (left - m.bounds.left) * 4;
            // Two channels at a time in the 16-bit halves of a word: red with blue, the alpha
            // with green (bytes 1 and 3, 0 and 2 of a pixel), in blocks of 256 pixels, which no
            // half can overflow.
            for (int x = left; x < right;) {
                const int block = std::min(right - x, 256);
                std::uint32_t redBlue = 0, alphaGreen = 0;
                for (int i = 0; i < block; ++i, p += 4) {
                    const std::uint32_t w = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                            std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
                    redBlue += (w >> 8) & 0x00FF00FFu;
                    alphaGreen += w & 0x00FF00FFu;
                }
                // 256 x 255 is 65280, which still fits 16 bits; 258 full pixels would carry red
                // into blue. The halves must be emptied here, after each block. The alpha sum in
                // the low half of alphaGreen is dropped.
                r += redBlue & 0xFFFFu;
                b += redBlue >> 16;
                g += alphaGreen >> 16;
                x += block;
            }
        }
    } else if (m.pixelSize == 16) {
        // Spreads 5 bits over the full 8-bit range: 31 gives 248 + 7 = 255, and 16 gives 132.
        auto widen = [](unsigned c) { return c * 8 + c / 4; };
        for (int y = top; y < bottom; ++y) {
            const unsigned char* p =
                base + std::ptrdiff_t(y - m.bounds.top) * m.rowBytes + (left - m.bounds.left) * 2;
            for (int x = left; x < right; ++x, p += 2) {
                const unsigned v = unsigned(p[0]) << 8 | p[1];
                r += widen((v >> 10) & 31);
                g += widen((v >> 5) & 31);
                b += widen(v & 31);
            }
        }
    }
    s.red = double(r);
    s.green = double(g);
    s.blue = double(b);
    return s;
}

MeterValues meterValues(const MeterSums& sums) {
    MeterValues v;
    // An empty area divides by 1 instead of 0.
    const long n = sums.pixels > 0 ? sums.pixels : 1;
    v.red = float(sums.red / double(n));
    v.green = float(sums.green / double(n));
    v.blue = float(sums.blue / double(n));
    // The colour converted is the integer mean widened to 16 bits.
    auto wide = [n](double sum) { return static_cast<unsigned short>((static_cast<long>(sum) / n) * 257); };
    // A mean of 119.7 is cut to 119 and becomes 30583; 255 becomes 65535. The RGB readings above
    // keep their fractions.
    const RGBColor mean{wide(sums.red), wide(sums.green), wide(sums.blue)};
    HSLColor hsl{};
    RGB2HSL(&mean, &hsl);
    v.hue = float(hsl.hue) / 256.0f;
    v.saturation = float(hsl.saturation) / 256.0f;
    v.lightness = float(hsl.lightness) / 256.0f;
    return v;
}

// An offset of 0 means no correction, so the level is only rounded, not clamped; 128 is the
// neutral offset. Level 100.4 with offset 138 gives 90.
float meterNeedleLevel(float level, float offset) {
    float l = std::round(level);
    if (offset != 0) l = std::clamp(l - (offset - 128.0f), 0.0f, 255.0f);
    return l;
}

// Levels 0 to 256 sweep a half circle: 0 points to smaller x, 128 to smaller y, 256 to larger x.
MeterPoint meterNeedleEnd(double cx, double cy, double length, double level) {
    const double theta = level * 180.0 / 256.0 * std::numbers::pi / 180.0;
    return {cx - length * std::cos(theta), cy - length * std::sin(theta)};
}

void CalibMeter::getRGB_HSL() {
    measure(_ratio >= 1.0f ? gWorld : gVDWorld);
}

void CalibMeter::measure(GWorldPtr world) {
    MeterSums sums;
    if (world != nullptr) {
        PixMapHandle pm = GetGWorldPixMap(world);
        if (pm != nullptr && *pm != nullptr) sums = meterSums(world, meterSampleArea((*pm)->bounds, _ratio));
    }
    // Runs without a world too, so old readings are overwritten rather than kept.
    const MeterValues v = meterValues(sums);
    _red = v.red;
    _green = v.green;
    _blue = v.blue;
    _hue = v.hue;
    _saturation = v.saturation;
    _lightness = v.lightness;
}

void CalibMeter::rgb_hsl(float* red, float* green, float* blue, float* hue, float* saturation,
                         float* lightness) const {
    if (red) *red = _red;
    if (green) *green = _green;
    if (blue) *blue = _blue;
    if (hue) *hue = _hue;
    if (saturation) *saturation = _saturation;
    if (lightness) *lightness = _lightness;
}

// Returns the box number counted from 1, or 0 for none. Right and bottom edges are outside.
int CalibMeter::hoverBox(double x, double y, bool rgbLedBoard) const {
    if (_FWType == 0 || rgbLedBoard) return 0;
    for (int i = 0; i < 2; ++i) {
        const Rect& b = kMeterBoxes[i];
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return i + 1;
    }
    return 0;
}

int CalibMeter::clickItem() const {
    if (calibItemPartClick == 0) return 0;
    if (calibItemPart == 1) return 14;
    if (calibItemPart == 2) return 13;
    return 4;
}

} // namespace q7n::calibration
