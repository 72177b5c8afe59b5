// The colour-code settings panel's colour measure and the level range of its histogram views.
//
// The fast paint pass decides each pixel in the order lightness, saturation, hue, so that the hue
// is looked at only for coloured pixels that passed both other windows. The saturation bounds are
// turned into bounds of the squared colour difference once per pass (no square root per pixel).
// The hue is first decided by which side of the window's edges the colour-difference vector points
// (cross products, no arctangent), with the edges moved kHueMargin degrees inward or outward and
// kept that far from 0/360, where the exact hue wraps; only a vector between those moved edges
// gets the exact hue. Since the exact hue in single precision is off the true angle by far less
// than the margin, every decision is the exact form's own.
#include "checks/color/colour_code_hist.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "checks/color/pool_jobs.h"
#include "checks/color/spuit_color.h"
#include "checks/color/spuit_match_impl.h"
#include "checks/matching/point_ops.h"

namespace q7n::color {

namespace {

constexpr double kHueMargin = 0.01; // degrees; the exact hue is off the true angle by < 0.0001
constexpr double kCodePi = 3.14159265358979323846;

// The products of the lightness sum per byte, as rgb2hsl2 forms them (0.3 R, 0.59 G, 0.11 B in
// double precision), so that l = float((red + green) + blue) is its own value.
struct LightnessTerms {
    double red[256], green[256], blue[256];
    LightnessTerms() {
        const float* unit = unitLevels().of;
        for (int i = 0; i < 256; ++i) {
            red[i] = 0.3 * double(unit[i]);
            green[i] = 0.59 * double(unit[i]);
            blue[i] = 0.11 * double(unit[i]);
        }
    }
};
const LightnessTerms& lightnessTerms() {
    static const LightnessTerms terms;
    return terms;
}

// An open arc of hues (a, b), 0 < a < b < 360, tested on a colour-difference vector without its
// angle: the hue of (u, v) is the direction of the point (v, u), and a direction lies in the arc
// when it is left of a's and right of b's (arcs up to 180 degrees) or either (wider arcs).
struct HueArc {
    bool empty = true, wide = false;
    double ax = 0, ay = 0, bx = 0, by = 0;
    HueArc() = default;
    HueArc(double a, double b) : empty(!(a < b)), wide(b - a > 180) {
        const double k = kCodePi / 180;
        ax = std::cos(a * k), ay = std::sin(a * k), bx = std::cos(b * k), by = std::sin(b * k);
    }
    bool holds(double u, double v) const {
        if (empty) return false;
        const bool leftOfA = ax * u - ay * v > 0, rightOfB = v * by - u * bx > 0;
        return wide ? leftOfA || rightOfB : leftOfA && rightOfB;
    }
};

// The hue window decided without the arctangent where that is safe: hues surely inside (more than
// kHueMargin inside both edges), surely outside (more than kHueMargin outside), both kept at least
// kHueMargin away from 0/360, where the exact hue wraps. Everything else is decided exactly.
struct HueDecider {
    HueArc inside, below, above;
    HueDecider(float hueMin, float hueMax) {
        const double lo = std::max(double(hueMin), 0.0), hi = std::min(double(hueMax), 360.0);
        if (hueMin <= hueMax) {
            inside = HueArc(lo + kHueMargin, hi - kHueMargin);
            below = HueArc(kHueMargin, std::min(double(hueMin) - kHueMargin, 360 - kHueMargin));
            above = HueArc(std::max(double(hueMax) + kHueMargin, kHueMargin), 360 - kHueMargin);
        } else {
            // No hue lies in an inverted window.
            below = HueArc(kHueMargin, 360 - kHueMargin);
        }
    }
    // 1 inside, 0 outside, -1 not sure.
    int decide(double u, double v) const {
        if (inside.holds(u, v)) return 1;
        if (below.holds(u, v) || above.holds(u, v)) return 0;
        return -1;
    }
};

// The saturation c = float(sqrt(q)) of a squared colour difference q only ever grows with q, so
// each test of c against a bound is the same as a test of q against the square where c crosses the
// bound; found once per pass by bisecting the non-negative doubles (ordered as their bit patterns).
double firstSquareReaching(float bound) {
    // The smallest q >= 0 with float(sqrt(q)) >= bound; infinity when none.
    std::uint64_t lo = 0, hi = 0x7FF0000000000000ull; // 0 .. +infinity
    auto reaches = [bound](std::uint64_t bits) {
        double q;
        std::memcpy(&q, &bits, 8);
        return float(std::sqrt(q)) >= bound;
    };
    if (reaches(lo)) return 0;
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (reaches(mid) ? hi : lo) = mid;
    }
    double q;
    std::memcpy(&q, &hi, 8);
    return q;
}

// The largest q >= 0 with float(sqrt(q)) <= bound: just below the first square beyond it; -1 when
// even 0 lies beyond it (or the bound is no number).
double lastSquareWithin(float bound) {
    if (std::isnan(bound)) return -1;
    const float above = std::nextafter(bound, std::numeric_limits<float>::infinity());
    const double first = firstSquareReaching(above);
    if (first <= 0) return -1;
    return std::nextafter(first, 0.0);
}

struct SaturationSquares {
    double low, high, grey;
    SaturationSquares(float min, float max)
        : low(firstSquareReaching(min)), high(lastSquareWithin(max)),
          grey(lastSquareWithin(kColourCodeGreyLimit)) {}
};

bool hueInWindow(float hue, const ColourCodeWindow& w) {
    return w.hueMin <= hue && hue <= w.hueMax;
}

UInt8* codeRowAt(const vImage_Buffer* b, long y) {
    return static_cast<UInt8*>(b->data) + std::size_t(y) * b->rowBytes;
}

} // namespace

bool colourCodeWindowHolds(UInt8 red, UInt8 green, UInt8 blue, const ColourCodeWindow& w) {
    const float* unit = unitLevels().of;
    float h = 0, s = 0, l = 0;
    rgb2hsl2(unit[red], unit[green], unit[blue], &h, &s, &l);
    return (s <= kColourCodeGreyLimit || hueInWindow(h, w)) && w.saturationMin <= s && s <= w.saturationMax &&
           w.lightnessMin <= l && l <= w.lightnessMax;
}

ColourCodeBins colourCodeBinsOf(UInt8 red, UInt8 green, UInt8 blue) {
    const float* unit = unitLevels().of;
    float h = 0, s = 0, l = 0;
    rgb2hsl2(unit[red], unit[green], unit[blue], &h, &s, &l);
    return ColourCodeBins{int(std::lround(h)) % 360, int(std::lround(s * 100)), int(std::lround(l * 100))};
}

// ---- Level range --------------------------------------------------------------------------------

void HistLevelRules::clearHistram() {
    for (auto& h : histgram_) h.clear();
    filled_.fill(false);
    histgramMin_.fill(0xFFFFFFFFu);
    histgramMax_.fill(0);
}

void HistLevelRules::setHistgram(const std::uint32_t* counts, std::size_t available, unsigned location,
                                 unsigned length) {
    clearHistram();
    rangeMin_ = location;
    rangeMax_ = location + length;
    std::vector<std::uint32_t>& slot = histgram_[0];
    slot.assign(std::size_t(length) + 1, 0);
    filled_[0] = true;
    for (unsigned i = rangeMin_; i <= rangeMax_; ++i) {
        const std::uint32_t c = counts && i < available ? counts[i] : 0;
        // Entry i holds bin i (the location is 0 in every use; later bins past the block stay out).
        if (i < slot.size()) slot[i] = c;
        histgramMin_[0] = std::min(histgramMin_[0], c);
        histgramMax_[0] = std::max(histgramMax_[0], c);
    }
}

const std::vector<std::uint32_t>* HistLevelRules::histgram(unsigned slot) const {
    return filled_[slot & 3] ? &histgram_[slot & 3] : nullptr;
}

double HistLevelRules::binWidth() const {
    const double bins = double(rangeMax_) - double(rangeMin_) + 1;
    return bins > 0 ? viewRect_.width / bins : 0;
}

LevelRect HistLevelRules::lowerHandle() const {
    const double w = binWidth();
    return LevelRect{viewRect_.x + histMin() * w, viewRect_.y, w, viewRect_.height};
}

LevelRect HistLevelRules::upperHandle() const {
    const double w = binWidth();
    return LevelRect{viewRect_.x + histMax() * w, viewRect_.y, w, viewRect_.height};
}

LevelRect HistLevelRules::selectedRect() const {
    const double w = binWidth();
    return LevelRect{viewRect_.x + histMin() * w, viewRect_.y, (histMax() - histMin() + 1) * w,
                     viewRect_.height};
}

double HistLevelRules::barHeight(unsigned bin, double height) const {
    const std::vector<std::uint32_t>* h = histgram(colorIndex_);
    const std::uint32_t largest = histgramMax_[colorIndex_];
    if (!h || bin >= h->size() || largest == 0) return 0;
    const double v = double((*h)[bin]) / double(largest) * height;
    return v > 0 && v < 1 ? 1 : v;
}

bool HistLevelRules::mouseDown(double x, double y) {
    // Tested in this order, the last match winning: with histMin = histMax a press drags the upper end.
    if (selectedRect().contains(x, y)) isDragging_ = kWhole;
    if (lowerHandle().contains(x, y)) isDragging_ = kLower;
    if (upperHandle().contains(x, y)) isDragging_ = kUpper;
    lastX_ = x;
    return isDragging_ >= 0;
}

bool HistLevelRules::mouseDragged(double x, double) {
    const double w = binWidth();
    if (w > 0 && isDragging_ >= 0) {
        const int top = int(rangeMax_);
        // Bins count from the view rectangle's left edge, where the handles are drawn, so that a
        // press that does not move leaves its end where it is.
        const int b = int((x - viewRect_.x) / w);
        int& lo = histMin_[colorIndex_];
        int& hi = histMax_[colorIndex_];
        switch (isDragging_) {
        case kLower:
            lo = std::clamp(b, 0, std::max(hi, 0));
            break;
        case kUpper:
            hi = std::clamp(b, std::min(lo, top), top);
            break;
        case kWhole: {
            // Each end stops at its edge on its own, so the range narrows against an edge.
            const int d = b - int((lastX_ - viewRect_.x) / w);
            lo = std::clamp(lo + d, 0, top);
            hi = std::clamp(hi + d, 0, top);
            break;
        }
        default:
            break;
        }
    }
    lastX_ = x;
    return isDragging_ >= 0;
}

bool HistLevelRules::mouseUp() {
    const bool due = isDragging_ >= 0;
    isDragging_ = kIdle;
    return due;
}

} // namespace q7n::color

using namespace q7n::color;

std::vector<std::uint32_t> ColorCode_MakeHistgram(const vImage_Buffer* buffer, const vImage_Buffer*, int n) {
    if (!buffer || !buffer->data || n < 1) return {};
    std::vector<std::uint32_t> block(std::size_t(n) * 4, 0);
    std::uint32_t* hue = block.data();
    std::uint32_t* saturation = hue + n;
    std::uint32_t* lightness = saturation + n;
    for (long y = 0; y < long(buffer->height); ++y) {
        const UInt8* p = codeRowAt(buffer, y);
        for (long x = 0; x < long(buffer->width); ++x, p += 4) {
            const ColourCodeBins b = colourCodeBinsOf(p[1], p[2], p[3]);
            if (b.hue >= 0 && b.hue < n) ++hue[b.hue];
            if (b.saturation >= 0 && b.saturation < n) ++saturation[b.saturation];
            if (b.lightness >= 0 && b.lightness < n) ++lightness[b.lightness];
        }
    }
    return block;
}

void ColorCode_PaintColorHSV(const vImage_Buffer* source, vImage_Buffer* destination, Rect rect, float, float,
                             float, float hueMin, float hueMax, float saturationMin, float saturationMax,
                             float lightnessMin, float lightnessMax, UInt32 colour) {
    if (!source || !destination || !source->data || !destination->data) return;
    const long left = std::max<long>(rect.left, 0), top = std::max<long>(rect.top, 0);
    const long right = std::min<long>({rect.right, long(source->width), long(destination->width)});
    const long bottom = std::min<long>({rect.bottom, long(source->height), long(destination->height)});
    if (left >= right || top >= bottom) return;
    const ColourCodeWindow w{hueMin, hueMax, saturationMin, saturationMax, lightnessMin, lightnessMax};
    // Every hue lies in 0..360: such a window passes all of them.
    const bool anyHue = hueMin <= 0 && hueMax >= 360;
    const HueDecider hue(hueMin, hueMax);
    const SaturationSquares saturation(saturationMin, saturationMax);
    const LightnessTerms& t = lightnessTerms();
    const float* unit = unitLevels().of;
    const vImage_Buffer strips{nullptr, vImagePixelCount(bottom - top), source->width, source->rowBytes};
    runStrips(bottom - top, getStripHeightOf(&strips), [&](long from, long to) {
        for (long y = top + from; y < top + to; ++y) {
            const UInt8* s = codeRowAt(source, y) + 4 * left;
            UInt8* d = codeRowAt(destination, y) + 4 * left;
            for (long x = left; x < right; ++x, s += 4, d += 4) {
                const float l = float(t.red[s[1]] + t.green[s[2]] + t.blue[s[3]]);
                if (!(lightnessMin <= l && l <= lightnessMax)) continue;
                const double u = double(unit[s[1]]) - l, v = double(unit[s[3]]) - l;
                const double q = u * u + v * v;
                if (!(saturation.low <= q && q <= saturation.high)) continue;
                if (q > saturation.grey && !anyHue) {
                    int decided = hue.decide(u, v);
                    if (decided < 0)
                        decided = hueInWindow(q7n::matching::hsl2Hue({u, v, float(std::sqrt(q)), l}), w);
                    const bool inside = decided == 1;
                    if (!inside) continue;
                }
                std::memcpy(d, &colour, 4);
            }
        }
    });
}
