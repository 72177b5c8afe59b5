// Colour emphasis: the channel curves, the saturation power curves kept per strength, and the pass
// over 16-bit pixels.
#include "checks/matching/color_emphasis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "checks/matching/buffer_bridge.h"
#include "imaging/filters/hsl.h"
#include "imaging/pixels/pixels.h"

namespace {

// The three channel curves: the mildest for the ordinary mode, stronger for modes 1 and 2.
constexpr UInt16 tb4[32] = {0,  12, 16, 17, 19, 20, 21, 21, 22, 23, 23, 24, 25, 25, 26, 26,
                            26, 27, 27, 28, 28, 28, 29, 29, 29, 30, 30, 30, 30, 31, 31, 31};
constexpr UInt16 tb6[32] = {0,  17, 20, 21, 22, 23, 24, 24, 25, 25, 26, 26, 27, 27, 27, 28,
                            28, 28, 29, 29, 29, 29, 30, 30, 30, 30, 30, 31, 31, 31, 31, 31};
constexpr UInt16 tb9[32] = {0,  21, 23, 24, 25, 26, 26, 26, 27, 27, 28, 28, 28, 28, 29, 29,
                            29, 29, 29, 30, 30, 30, 30, 30, 30, 31, 31, 31, 31, 31, 31, 31};

// The saturation curves of the last strength asked for (powers p, p - 0.1, p - 0.2), rebuilt
// only when the strength changes: previews ask for the same strength on every refresh.
struct PowCurves {
    // Held over both the rebuild and the copy out in emphasisSaturationCurve, so a caller with
    // another strength cannot change the curves while they are being read.
    std::mutex lock;
    SInt32 myWeak100 = -1;
    // Decides whether the curves are valid. The strength alone cannot, because -1 is also a value
    // a caller may pass.
    bool built = false;
    std::array<std::array<UInt16, 32>, 3> tbPow{};
};

PowCurves& powCurves() {
    static PowCurves curves;
    return curves;
}

// Maps a 5-bit level through the power on a 0 to 1 scale and rounds it: with power 0.5, level 8
// gives 16. Level 0 is taken as half a step, 1/62, since zero to a negative power would be
// infinite; with power 0.5 it becomes 4.
UInt16 powEntry(int a, double power) {
    double base = a == 0 ? 1.0 / 62 : double(a) / 31;
    double v = std::pow(base, power) * 31 + 0.5;
    // Limited before the conversion: a strongly negative power would overflow an integer.
    return UInt16(std::trunc(std::clamp(v, 0.0, 31.0)));
}

} // namespace

namespace q7n::matching {

const UInt16* emphasisCurve(UInt8 mode) {
    return mode == 1 ? tb6 : mode == 2 ? tb9 : tb4;
}

void emphasisSaturationCurve(SInt32 strength, UInt8 mode, UInt16 out[32]) {
    PowCurves& c = powCurves();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!c.built || strength != c.myWeak100) {
        double p = double(strength) / 100;
        // The three powers are rebuilt together, so a change of mode at the same strength needs no
        // new calculation.
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 32; ++a) c.tbPow[std::size_t(k)][std::size_t(a)] = powEntry(a, p - 0.1 * k);
        c.myWeak100 = strength;
        c.built = true;
    }
    const auto& t = c.tbPow[mode == 1 ? 1 : mode == 2 ? 2 : 0];
    std::copy(t.begin(), t.end(), out);
}

} // namespace q7n::matching

namespace {

struct Emphasis {
    const UInt16* curve;
    UInt16 satCurve[32];
    // Both tables stay null unless the saturation flag is set, and apply reads them only under
    // that flag.
    const unsigned short* toHSL;
    const unsigned short* toRGB;
    UInt8 flags;

    UInt16 apply(UInt16 pixel) const {
        int r = (pixel >> 10) & 31, g = (pixel >> 5) & 31, b = pixel & 31;
        int r2 = r, g2 = g, b2 = b;
        if (flags & kEmphasisRed) {
            r2 = curve[r];
            // Black gets the curve's first step of red, so that an emphasised black is seen.
            if (r2 == 0) r2 = g == 0 && b == 0 ? curve[1] : 0;
        }
        // Entry 0 of the curves is 0, so a missing green or blue stays missing. Black with the
        // three channel flags set becomes red 12 without green or blue in the mildest mode.
        if (flags & kEmphasisGreen) g2 = curve[g];
        if (flags & kEmphasisBlue) b2 = curve[b];
        if (flags & kEmphasisSaturation) {
            // Near-greys are averaged instead of going through the tables: 10, 11, 11 becomes 11
            // in each channel. The saturation curve can lift 0 (to 4 at strength 50 in mode 0),
            // which would tint a grey.
            if (std::abs(r2 - g2) <= 1 && std::abs(r2 - b2) <= 1 && std::abs(g2 - b2) <= 1) {
                int grey = int(std::trunc(double(r2 + g2 + b2) / 3 + 0.5));
                r2 = g2 = b2 = grey;
            } else {
                // Bits 5 to 9 of the table value hold the saturation. Only they are replaced, so
                // the other two fields reach the way back unchanged.
                unsigned hsl = toHSL[r2 << 10 | g2 << 5 | b2];
                unsigned s = satCurve[(hsl >> 5) & 31];
                unsigned rgb = toRGB[(hsl & ~(31u << 5)) | s << 5];
                r2 = int(rgb >> 10) & 31;
                g2 = int(rgb >> 5) & 31;
                b2 = int(rgb) & 31;
            }
        }
        return UInt16(r2 << 10 | g2 << 5 | b2);
    }
};

void emphasise16(PixMapHandle pm, const Rect& r, const Emphasis& e) {
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* p = pixelAddress(pm, r.left, v);
        for (int h = r.left; h < r.right; ++h, p += 2) store16(p, e.apply(load16(p)));
    }
}

} // namespace

void EmphasisColor(GWorldPtr world, Rect rect, UInt8 flags, UInt8 mode, SInt32 strength) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm || !*pm || !GetPixBaseAddr(pm)) return;
    int depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return;
    const Rect& b = (**pm).bounds;
    // emphasise16 checks no bounds, so the rectangle has to be cut to the world before any pixel
    // is addressed.
    Rect r{std::max(rect.top, b.top), std::max(rect.left, b.left), std::min(rect.bottom, b.bottom),
           std::min(rect.right, b.right)};
    if (r.bottom <= r.top || r.right <= r.left) return;

    Emphasis e{};
    e.curve = q7n::matching::emphasisCurve(mode);
    q7n::matching::emphasisSaturationCurve(strength, mode, e.satCurve);
    e.flags = flags;
    if (flags & kEmphasisSaturation) {
        MakeHSLTable16();
        e.toHSL = GetmyRGB2HSL16Table2();
        e.toRGB = GetmyHSL2RGB16Table2();
        if (!e.toHSL || !e.toRGB) return;
    }

    if (depth == 16) {
        emphasise16(pm, r, e);
        return;
    }
    GWorldPtr work = nullptr;
    // The copy gets r as its bounds, so the same coordinates address the same pixel in both
    // worlds.
    if (NewGWorld(&work, 16, &r, nullptr, nullptr, 0) != noErr || !work) return;
    SSE_32to16World(world, work, r);
    emphasise16(GetGWorldPixMap(work), r, e);
    SSE_16to32World(work, world, r);
    DisposeGWorld(work);
}
