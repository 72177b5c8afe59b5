// Grey and brightness filters, and the DOAL image measures.
#include "checks/color/color_filters.h"

#include <cstdlib>
#include <cstring>

#include "checks/color/color_pixels_impl.h"

using q7n::color::avg;
using q7n::color::Levels;

namespace {

int maxLevel(int bpp) {
    return bpp == 2 ? 31 : 255;
}

// Runs f(levels) → new levels over every pixel, writing with alpha (or keeping it when negative).
template <class F> void mapLevels(GWorldPtr world, Rect rect, int alpha, F f) {
    // Alpha belongs to the whole call, so f returns only levels, and a pixel that f hands back
    // unchanged is still stored with the given alpha. Levels are in the world's own scale, which
    // is why f also gets the bytes per pixel.
    PixMapHandle pm = q7n::color::directMap(world, rect);
    if (!pm) return;
    int bpp = GetPixDepth(pm) / 8;
    q7n::color::eachPixel(pm, rect, [&](UInt8* p) {
        q7n::color::storeLevels(p, bpp, f(q7n::color::levelsAt(p, bpp), bpp), alpha);
    });
}

} // namespace

void ToGray(GWorldPtr world, Rect rect, long percent) {
    mapLevels(world, rect, 255, [percent](Levels c, int bpp) {
        // At 100 percent the cap is 32 or 256, one above the top level, so nothing is cut.
        long cap = percent * (bpp == 2 ? 32 : 256) / 100;
        // The nested mean gives blue half the weight and red and green a quarter each, rounding up
        // at each step: levels 10, 20, 30 give 15, then 23.
        int g = int(std::min<long>(cap, avg(avg(c.r, c.g), c.b)));
        // A negative percent makes the cap negative; the result then becomes black.
        g = std::max(g, 0);
        return Levels{g, g, g};
    });
}

void ToGray(GWorldPtr world, Rect rect, RGBColor* offsets) {
    // The DOAL window measures a white reference's colour cast with this: the mean of each
    // channel's distance from the pixel's grey.
    long long sum[3] = {0, 0, 0}, count = 0;
    // The world is turned grey even when offsets is null; the sums are taken from the levels
    // before they are overwritten.
    mapLevels(world, rect, 255, [&](Levels c, int) {
        int g = (c.r + c.g + c.b) / 3;
        sum[0] += c.r - g;
        sum[1] += c.g - g;
        sum[2] += c.b - g;
        ++count;
        return Levels{g, g, g};
    });
    if (!offsets) return;
    // The mean truncates towards zero and is in the world's own level scale. A negative mean keeps
    // its signed 16-bit pattern inside the unsigned RGBColor field, so readers must cast it back
    // to SInt16.
    auto mean = [&](long long s) { return UInt16(SInt16(count ? s / count : 0)); };
    *offsets = RGBColor{mean(sum[0]), mean(sum[1]), mean(sum[2])};
}

void ToGray_BlendRed(GWorldPtr world, Rect rect, long mode, long percent) {
    // An unknown mode leaves the world untouched, alpha included.
    if (mode != -2 && mode != -1 && mode != 1 && mode != 2) return;
    mapLevels(world, rect, 255, [mode, percent](Levels c, int bpp) {
        int cap = int(std::clamp<long>(percent * (bpp == 2 ? 32 : 256) / 100, 0, maxLevel(bpp)));
        int m = std::min(cap, avg(avg(c.r, c.g), c.b));
        switch (mode) {
        // Modes -2 and -1 leave one channel out of the grey, blue and red respectively; modes 1
        // and 2 keep red or blue at its own level over the grey of all three.
        case -2: {
            int g = std::min(cap, avg(c.r, c.g));
            return Levels{g, g, g};
        }
        case -1: {
            int g = std::min(cap, avg(c.g, c.b));
            return Levels{g, g, g};
        }
        case 1:
            return Levels{std::min(cap, c.r), m, m};
        default:
            return Levels{m, m, std::min(cap, c.b)};
        }
    });
}

void MoreDark(GWorldPtr world, Rect rect, long percent) {
    if (percent < 0) return;
    // Up to 100 percent alpha is set to 255; above that it is kept.
    mapLevels(world, rect, percent <= 100 ? 255 : -1, [percent](Levels c, int bpp) {
        auto scale = [&](int v) {
            // The percent becomes a whole number of 256ths first: 50 gives 128, so level 200
            // becomes 100, and 100 gives 256, which leaves levels unchanged.
            if (percent <= 100) return int((long(v) * (percent * 256 / 100)) >> 8);
            return int(std::min<long>(maxLevel(bpp), long(v) * percent / 100));
        };
        return Levels{scale(c.r), scale(c.g), scale(c.b)};
    });
}

void HiCut(GWorldPtr world, Rect rect, long percent) {
    mapLevels(world, rect, 0, [percent](Levels c, int bpp) {
        long cap = percent * (bpp == 2 ? 32 : 255) / 100;
        // All three channel differences must stay below this limit, so a strongly coloured bright
        // pixel passes uncut.
        int near = bpp == 2 ? 9 : 65;
        bool neutral = std::abs(c.r - c.g) < near && std::abs(c.r - c.b) < near && std::abs(c.b - c.g) < near;
        if ((c.r + c.g + c.b) / 3 > cap && neutral) {
            int g = int(std::clamp<long>(cap, 0, maxLevel(bpp)));
            return Levels{g, g, g};
        }
        return c;
    });
}

void BrightnessPriorityPicture(GWorldPtr dst, GWorldPtr src, Rect rect, long mode) {
    PixMapHandle pm = q7n::color::directMap(dst, rect);
    if (!pm) return;
    int bpp = GetPixDepth(pm) / 8, mx = maxLevel(bpp);
    q7n::color::eachPixelPair(dst, src, rect, [&](UInt8* d, UInt8* s) {
        Levels a = q7n::color::levelsAt(d, bpp), b = q7n::color::levelsAt(s, bpp);
        int sd = a.r + a.g + a.b, ss = b.r + b.g + b.b;
        if (mode == 0) {
            // On equal sums a 32-bit pixel is taken from src while a 16-bit one stays. The copy
            // takes the whole pixel, alpha included.
            if (ss > sd || (bpp == 4 && ss == sd)) std::memcpy(d, s, std::size_t(bpp));
            return;
        }
        int w;
        if (bpp == 4) {
            // The weight of src is 128 at equal brightness and moves with the difference: grey 200
            // over grey 100 gives 228, and the mix is 178 + 10 = 188.
            w = std::clamp(avg(avg(b.r, b.g), b.b) - avg(avg(a.r, a.g), a.b) + 128, 0, 255);
        } else {
            int i = std::clamp(ss / 3 - sd / 3 + 16, 0, 31);
            // The top step is raised from 248 to 255 so that dst drops out completely there.
            w = i == 31 ? 255 : 8 * i;
        }
        // The weights add up to 255 and both products round down, so equal pixels come out
        // slightly darker: 100 with 100 gives 99.
        auto mix = [&](int sv, int dv) { return std::min(mx, ((sv * w) >> 8) + ((dv * (255 - w)) >> 8)); };
        q7n::color::storeLevels(d, bpp, Levels{mix(b.r, a.r), mix(b.g, a.g), mix(b.b, a.b)}, -1);
    });
}

void AdjustBrightnessUnevenness(GWorldPtr world, GWorldPtr reference, Rect rect) {
    PixMapHandle pm = q7n::color::directMap(world, rect);
    PixMapHandle pr = pm ? q7n::color::directMap(reference, rect) : nullptr;
    if (!pm || !pr || GetPixDepth(pr) != 32) return;
    int bpp = GetPixDepth(pm) / 8, shift = bpp == 2 ? 3 : 0;
    for (int v = rect.top; v < rect.bottom; ++v) {
        UInt8* p = pixelAddress(pm, rect.left, v);
        const UInt8* q = pixelAddress(pr, rect.left, v);
        for (int h = rect.left; h < rect.right; ++h, p += bpp, q += 4) {
            Levels c = q7n::color::levelsAt(p, bpp);
            // Byte 0 of a reference pixel is alpha, so the colours start at q[1]. For a 16-bit
            // world the shift turns a reference level of 200 into 25.
            Levels c2{std::max(0, c.r - (q[1] >> shift)), std::max(0, c.g - (q[2] >> shift)),
                      std::max(0, c.b - (q[3] >> shift))};
            q7n::color::storeLevels(p, bpp, c2, -1);
        }
    }
}

void GetRedWorldFromDOAL(GWorldPtr src, GWorldPtr dst, Rect rect, long mode) {
    PixMapHandle pm = q7n::color::directMap(src, rect);
    if (!pm) return;
    int bpp = GetPixDepth(pm) / 8;
    // One pixel size serves both reading src and writing dst, so the two worlds must have the same
    // depth.
    q7n::color::eachPixelPair(src, dst, rect, [&](UInt8* s, UInt8* d) {
        Levels c = q7n::color::levelsAt(s, bpp);
        int e = mode == 1 ? c.r - avg(c.g, c.b) : c.b - avg(c.r, c.g);
        // A pixel without an excess becomes black. In mode 1, levels 200, 100, 50 give 200 - 75 =
        // 125.
        e = std::max(e, 0);
        q7n::color::storeLevels(d, bpp, mode == 1 ? Levels{e, 0, 0} : Levels{0, 0, e}, -1);
    });
}

namespace {

// A world without a usable pixel map scores 0, the same as one with no colour in it.
long sumOver(GWorldPtr world, Rect rect, long (*score)(Levels, int, long), long mode) {
    PixMapHandle pm = q7n::color::directMap(world, rect);
    if (!pm) return 0;
    int bpp = GetPixDepth(pm) / 8;
    long sum = 0;
    q7n::color::eachPixel(pm, rect, [&](UInt8* p) { sum += score(q7n::color::levelsAt(p, bpp), bpp, mode); });
    return sum;
}

long colourfulness(Levels c, int bpp, long mode) {
    // A negative mode counts every difference; otherwise a difference must exceed the threshold,
    // and then it counts in full, not just the part above.
    long threshold = mode < 0 ? 0 : (bpp == 2 ? 11 : 88);
    // Copying green over a channel takes that channel out of the comparison: red in mode 1, blue
    // in mode 2.
    if (mode == 1) c.r = c.g;
    if (mode == 2) c.b = c.g;
    int lim = bpp == 2 ? 20 : 160;
    // Limiting the levels first keeps very bright pixels from dominating: 250, 100, 90 becomes
    // 160, 100, 90, whose spread of 70 is below 88 and scores 0.
    c = Levels{std::min(c.r, lim), std::min(c.g, lim), std::min(c.b, lim)};
    long d = std::max({std::abs(c.r - c.g), std::abs(c.r - c.b), std::abs(c.b - c.g)});
    return d > threshold ? d : 0;
}

// Each lead over another channel counts separately and a deficit counts as 0, so in mode 1 levels
// 200, 150, 220 score 50.
long sideColour(Levels c, int, long mode) {
    int k = mode == 1 ? c.r : c.b, o1 = c.g, o2 = mode == 1 ? c.b : c.r;
    return (k > o1 ? k - o1 : 0) + (k > o2 ? k - o2 : 0);
}

} // namespace

// Positive means a is more colourful, 0 a tie. Scores are sums in each world's own level scale, so
// they compare fairly only between worlds of equal depth.
long WhichDOALWorld(GWorldPtr a, GWorldPtr b, Rect rect, long mode) {
    return sumOver(a, rect, colourfulness, mode) - sumOver(b, rect, colourfulness, mode);
}

long WhichMixesColorWorld(GWorldPtr a, GWorldPtr b, Rect rect, long mode) {
    return sumOver(a, rect, sideColour, mode) - sumOver(b, rect, sideColour, mode);
}
