// HSL models, tables and saturation operators.
#include "imaging/filters/hsl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/qd_wrappers.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTableSize = 32768;

// One block holds, in order, the picker model's RGB to HSL and HSL to RGB tables, then the same
// two for the own model. The four pointers below point into it and stay null until
// MakeHSLTable16() has run, or for good if the allocation fails.
std::array<unsigned short, kTableSize>* gTables = nullptr; // four tables side by side
unsigned short* myRGB2HSL16Table = nullptr;
unsigned short* myHSL2RGB16Table = nullptr;
unsigned short* myRGB2HSL16Table2 = nullptr;
unsigned short* myHSL2RGB16Table2 = nullptr;
unsigned short* myRGB2Hue16Table = nullptr;
// The hue table has its own flag, so RGB2Hue16 can build it without the four HSL tables.
std::once_flag gTablesOnce, gHueOnce;

unsigned short clamp16(long v) {
    return static_cast<unsigned short>(std::clamp<long>(v, 0, 65535));
}

// 5-bit field to 16 bits, and back with half of trunc(v · 31 / 32767) taken upwards.
long widen5(int c) {
    return long(c) * 65535 / 31;
}
int quantise5(long v) {
    // n counts half steps, and making an odd n even rounds a half step up: 1057 gives n = 1 and
    // becomes 1, while 1056 gives 0.
    long n = v * 31 / 32767;
    if (n & 1) ++n;
    return int(n / 2);
}

// ---- pixel walking ----

// The rectangle clipped to the map; false when nothing is left.
bool clipToMap(PixMapHandle pm, Rect& r) {
    if (!pm) return false;
    const Rect& b = (**pm).bounds;
    r.top = std::max(r.top, b.top);
    r.left = std::max(r.left, b.left);
    r.bottom = std::min(r.bottom, b.bottom);
    r.right = std::min(r.right, b.right);
    return r.bottom > r.top && r.right > r.left;
}

// Calls f(pixel address) for every pixel of the rectangle.
template <class F> void eachPixel(PixMapHandle pm, Rect r, F f) {
    int bpp = GetPixDepth(pm) / 8;
    for (int v = r.top; v < r.bottom; ++v) {
        // The address is taken afresh for each row, since a row in memory may be longer than its
        // pixels. Callers check the depth first, because bpp must be 2 or 4 for the step to be
        // right.
        UInt8* p = pixelAddress(pm, r.left, v);
        for (int h = r.left; h < r.right; ++h, p += bpp) f(p);
    }
}

// Bytes 1 to 3 are red, green and blue; byte 0, the alpha, is skipped. The low three bits of each
// channel are dropped.
UInt16 code32(const UInt8* p) {
    return UInt16(((p[1] >> 3) << 10) | ((p[2] >> 3) << 5) | (p[3] >> 3));
}
UInt16 codeOf(const UInt8* p, int depth) {
    // Clearing bit 15 keeps the code below 32768, so it can index the tables directly.
    return depth == 16 ? UInt16(load16(p) & 0x7FFF) : code32(p);
}
// A 15-bit colour code into a pixel: 16-bit as is, 32-bit each field << 3, alpha kept.
void putCode(UInt8* p, int depth, unsigned code) {
    if (depth == 16) {
        store16(p, UInt16(code & 0x7FFF));
        return;
    }
    // Each 5-bit field lands in the top five bits of its byte with the low three zero, so code
    // 0x7FFF gives 248 per channel, not 255.
    p[1] = UInt8((code >> 7) & 0xF8);
    p[2] = UInt8((code >> 2) & 0xF8);
    p[3] = UInt8((code << 3) & 0xFF);
}
void putGrey5(UInt8* p, int depth, int v) {
    if (depth == 16)
        store16(p, UInt16(v * 0x421));
    else
        p[1] = p[2] = p[3] = UInt8(v << 3);
}

// Replaces bits 5 to 9 only. s5 must already be clamped to 0 to 31, since a larger value would run
// into the hue bits.
unsigned withSaturation(unsigned hsl, int s5) {
    return (hsl & ~0x3E0u) | (unsigned(s5) << 5);
}

bool directDepth(PixMapHandle pm) {
    short d = GetPixDepth(pm);
    return d == 16 || d == 32;
}

// Picker-model hue, from 0 to just below 1 of a turn.
double hueOf(double r, double g, double b, double mx, double d) {
    double h;
    if (mx == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    return h / 6;
}

// p and q are the lowest and highest channel levels, and t is the hue shifted by a third of a turn
// for red or blue, so one wrap in either direction is enough. The level climbs from p to q in the
// first sixth, stays at q until the half, falls back by two thirds and then rests at p.
double hueToChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

unsigned short toUnit16(double f) {
    return clamp16(long(f * 65535 + 0.5));
}

} // namespace

// ---- the own model ------------------------------------------------------------------------------

void myRGB2HSL(const RGBColor* rgb, HSLColor* hsl) {
    double R = rgb->red, G = rgb->green, B = rgb->blue;
    long L = long((G * 0.59 + R * 0.3) + B * 0.11);
    // Only the red and blue distances from the luma are kept. Green needs no component of its own,
    // because myHSL2RGB recovers it from the luma equation.
    long x = long(rgb->red) - L, y = long(rgb->blue) - L;
    long S = long(std::sqrt(double(x * x + y * y)));
    hsl->lightness = static_cast<unsigned short>(L);
    hsl->saturation = static_cast<unsigned short>(S);
    // A pixel with no chroma has no direction, so its hue is set to 0.
    if (S == 0) {
        hsl->hue = 0;
        return;
    }
    // The angle runs from the blue axis towards red, with 32768 units to the half turn.
    // Subtracting a third of a turn can go negative, so the modulo brings it back to 0 to 65535:
    // pure red lies at about 20607, becomes about -1238 and is stored as about 64298.
    long h = long(std::atan2(double(x), double(y)) * 32768 / kPi) - 21845;
    hsl->hue = static_cast<unsigned short>(((h % 65536) + 65536) % 65536);
}

void myHSL2RGB(const HSLColor* hsl, RGBColor* rgb) {
    long L = hsl->lightness;
    if (hsl->saturation == 0) {
        rgb->red = rgb->green = rgb->blue = static_cast<unsigned short>(L);
        return;
    }
    // Adds back the third of a turn that myRGB2HSL took off, then converts the units to radians.
    double theta = double((hsl->hue + 21845) % 65536) * kPi * (1.0 / 32768);
    double S = hsl->saturation;
    // The sine gives red minus luma and the cosine blue minus luma, matching the argument order of
    // atan2 in myRGB2HSL.
    long a = long(std::sin(theta) * S), b = long(std::cos(theta) * S);
    rgb->red = clamp16(L + a);
    rgb->blue = clamp16(L + b);
    // Solves 0.3 R + 0.59 G + 0.11 B = L for green: the factors are -0.3 / 0.59 for red's distance
    // and -0.11 / 0.59 for blue's. Each channel is clamped by itself, so a colour outside the RGB
    // range does not keep its exact lightness.
    rgb->green =
        clamp16(long(double(b) * (-0.1864406779661017) + (double(a) * (-0.5084745762711864) + double(L))));
}

// ---- the colour picker's model ------------------------------------------------------------------

void RGB2HSL(const RGBColor* rgb, HSLColor* hsl) {
    double r = rgb->red / 65535.0, g = rgb->green / 65535.0, b = rgb->blue / 65535.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, d = mx - mn;
    hsl->lightness = toUnit16(l);
    if (d == 0) {
        hsl->hue = hsl->saturation = 0;
        return;
    }
    // Neither divisor can be zero here: d > 0 means mx is above 0 and mn is below 1.
    double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    hsl->saturation = toUnit16(s);
    // A hue that rounds up to 65535 would be a full turn, so the modulo makes it 0, the same red.
    hsl->hue = static_cast<unsigned short>(toUnit16(hueOf(r, g, b, mx, d)) % 65535);
}

void HSL2RGB(const HSLColor* hsl, RGBColor* rgb) {
    double h = hsl->hue / 65535.0, s = hsl->saturation / 65535.0, l = hsl->lightness / 65535.0;
    if (s == 0) {
        rgb->red = rgb->green = rgb->blue = toUnit16(l);
        return;
    }
    // q and p are the highest and lowest channel levels; they lie equally far from l, so their sum
    // is 2 * l.
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    double p = 2 * l - q;
    rgb->red = toUnit16(hueToChannel(p, q, h + 1.0 / 3));
    rgb->green = toUnit16(hueToChannel(p, q, h));
    rgb->blue = toUnit16(hueToChannel(p, q, h - 1.0 / 3));
}

// ---- tables -------------------------------------------------------------------------------------

void MakeHSLTable16(unsigned short* toHSL, unsigned short* toRGB) {
    if (!toHSL || !toRGB) return;
    // The model is chosen by the address of the buffer: only the own model's table selects
    // myRGB2HSL and myHSL2RGB, and any other buffer is filled with the picker's model.
    bool own = toHSL == myRGB2HSL16Table2;
    auto toModel = own ? myRGB2HSL : RGB2HSL;
    auto fromModel = own ? myHSL2RGB : HSL2RGB;
    for (int i = 0; i < kTableSize; ++i) {
        // The same index serves twice, as an RGB code for the first table and as an HSL code for
        // the second, so one pass fills both.
        int f0 = (i >> 10) & 31, f1 = (i >> 5) & 31, f2 = i & 31;
        RGBColor c{static_cast<unsigned short>(widen5(f0)), static_cast<unsigned short>(widen5(f1)),
                   static_cast<unsigned short>(widen5(f2))};
        HSLColor h;
        toModel(&c, &h);
        int hs = quantise5(h.hue), ss = quantise5(h.saturation), ls = quantise5(h.lightness);
        // Very dark colours can reach full saturation in the picker's model: code 0x0800, red 2
        // alone, gives saturation 31 at lightness 1. Storing 0 makes the operators treat such
        // near-blacks as unsaturated.
        if (ss == 31 && ls == 1) ss = 0;
        toHSL[i] = static_cast<unsigned short>(hs << 10 | ss << 5 | ls);

        HSLColor k{static_cast<unsigned short>(widen5(f0)), static_cast<unsigned short>(widen5(f1)),
                   static_cast<unsigned short>(widen5(f2))};
        RGBColor o;
        fromModel(&k, &o);
        toRGB[i] =
            static_cast<unsigned short>(quantise5(o.red) << 10 | quantise5(o.green) << 5 | quantise5(o.blue));
    }
}

void MakeHSLTable16() {
    std::call_once(gTablesOnce, [] {
        // Kept for the life of the process.
        gTables = static_cast<std::array<unsigned short, kTableSize>*>(
            std::calloc(4, sizeof(std::array<unsigned short, kTableSize>)));
        // Returning here still counts as the one run, so the allocation is not tried again; the
        // pointers stay null and the operators that use the tables return without touching pixels.
        if (!gTables) return;
        // These two must be set before the tables are filled, because MakeHSLTable16(toHSL, toRGB)
        // recognises the own model by comparing with myRGB2HSL16Table2.
        myRGB2HSL16Table2 = gTables[2].data();
        myHSL2RGB16Table2 = gTables[3].data();
        MakeHSLTable16(gTables[0].data(), gTables[1].data());
        MakeHSLTable16(myRGB2HSL16Table2, myHSL2RGB16Table2);
        // The picker pair is published last, so its getters return null until all four tables are
        // filled.
        myHSL2RGB16Table = gTables[1].data();
        myRGB2HSL16Table = gTables[0].data();
    });
}

unsigned short* GetmyRGB2HSL16Table() {
    return myRGB2HSL16Table;
}
unsigned short* GetmyHSL2RGB16Table() {
    return myHSL2RGB16Table;
}
unsigned short* GetmyRGB2HSL16Table2() {
    return myRGB2HSL16Table2;
}
unsigned short* GetmyHSL2RGB16Table2() {
    return myHSL2RGB16Table2;
}

unsigned short RGB2HSL16(short pixel) {
    MakeHSLTable16();
    // The mask drops bit 15 and also turns a negative short into a valid index. The result is 0
    // when there is no table.
    return myRGB2HSL16Table ? myRGB2HSL16Table[pixel & 0x7FFF] : 0;
}

// Returns the picker hue at 16-bit precision, unlike the 5-bit hue field of RGB2HSL16.
unsigned short RGB2Hue16(short pixel) {
    std::call_once(gHueOnce, [] {
        myRGB2Hue16Table = static_cast<unsigned short*>(std::calloc(kTableSize, sizeof(unsigned short)));
        if (!myRGB2Hue16Table) return;
        for (int i = 0; i < kTableSize; ++i) {
            // Puts the five bits at the top and repeats the upper four of them below, so 31
            // becomes 65408 and 1 becomes 2048.
            auto wide = [](int c) { return static_cast<unsigned short>(c << 11 | (c >> 1) << 7); };
            RGBColor c{wide((i >> 10) & 31), wide((i >> 5) & 31), wide(i & 31)};
            HSLColor h;
            RGB2HSL(&c, &h);
            myRGB2Hue16Table[i] = h.hue;
        }
    });
    return myRGB2Hue16Table ? myRGB2Hue16Table[pixel & 0x7FFF] : 0;
}

// ---- saturation operators -----------------------------------------------------------------------

void satuLeveler(PixMapHandle pixMap, const Rect* rect, short delta) {
    if (!rect) return;
    Rect r = *rect;
    // The exact path of other depths would read four bytes per pixel: only 16 and 32 are walked.
    if (!clipToMap(pixMap, r) || !directDepth(pixMap)) return;
    MakeHSLTable16();
    if (!myRGB2HSL16Table2) return;
    int depth = GetPixDepth(pixMap);
    eachPixel(pixMap, r, [&](UInt8* p) {
        unsigned h = myRGB2HSL16Table2[codeOf(p, depth)];
        // delta counts steps of the 5-bit saturation: 20 with delta 15 gives 35, held at 31. The
        // clamp is also what makes the value fit for withSaturation.
        int s = std::clamp(int((h >> 5) & 31) + delta, 0, 31);
        putCode(p, depth, myHSL2RGB16Table2[withSaturation(h, s)]);
    });
}

// The two depths use different models: 16-bit pixels go through the picker's tables, 32-bit pixels
// through the own model's direct conversion.
void SatuUpDown(PixMapHandle pixMap, Rect rect, long delta) {
    if (!clipToMap(pixMap, rect) || !directDepth(pixMap)) return;
    if (GetPixDepth(pixMap) == 16) {
        MakeHSLTable16();
        if (!myRGB2HSL16Table) return;
        eachPixel(pixMap, rect, [&](UInt8* p) {
            unsigned h = myRGB2HSL16Table[codeOf(p, 16)];
            long s = std::clamp<long>(long((h >> 5) & 31) + delta, 0, 31);
            putCode(p, 16, myHSL2RGB16Table[withSaturation(h, int(s))]);
        });
        return;
    }
    eachPixel(pixMap, rect, [&](UInt8* p) {
        RGBColor c{static_cast<unsigned short>(p[1] << 8), static_cast<unsigned short>(p[2] << 8),
                   static_cast<unsigned short>(p[3] << 8)};
        HSLColor h;
        myRGB2HSL(&c, &h);
        // One unit of delta is 2048, a thirty-second of the 16-bit range, which keeps the step
        // close to one step of the 5-bit path.
        h.saturation = clamp16(long(h.saturation) + delta * 2048);
        myHSL2RGB(&h, &c);
        p[1] = UInt8(c.red >> 8);
        p[2] = UInt8(c.green >> 8);
        p[3] = UInt8(c.blue >> 8);
    });
}

// Raises each pixel above the limit to full saturation and writes it to both maps, so src changes
// too. Pixels at or below the limit stay as they were in both.
void MoreUpSatu(PixMapHandle src, PixMapHandle dst, Rect rect, long limit) {
    if (!src || !dst || !directDepth(src) || GetPixDepth(src) != GetPixDepth(dst)) return;
    if (!clipToMap(src, rect) || !clipToMap(dst, rect)) return;
    MakeHSLTable16();
    if (!myRGB2HSL16Table) return;
    int depth = GetPixDepth(src);
    int bpp = depth / 8;
    for (int v = rect.top; v < rect.bottom; ++v) {
        UInt8* s = pixelAddress(src, rect.left, v);
        UInt8* d = pixelAddress(dst, rect.left, v);
        for (int h = rect.left; h < rect.right; ++h, s += bpp, d += bpp) {
            unsigned hsl = myRGB2HSL16Table[codeOf(s, depth)];
            // A limit of 31 or more selects nothing, and a negative one selects every pixel.
            if (long((hsl >> 5) & 31) <= limit) continue;
            unsigned code = myHSL2RGB16Table[withSaturation(hsl, 31)];
            putCode(s, depth, code);
            putCode(d, depth, code);
        }
    }
}

void Satu2Gray(PixMapHandle pixMap, Rect rect) {
    if (!clipToMap(pixMap, rect) || !directDepth(pixMap)) return;
    if (GetPixDepth(pixMap) == 16) {
        MakeHSLTable16();
        if (!myRGB2HSL16Table) return;
        // The 5-bit saturation itself becomes the grey level, so an unsaturated pixel turns black,
        // even a white one.
        eachPixel(pixMap, rect,
                  [](UInt8* p) { putGrey5(p, 16, int((myRGB2HSL16Table[codeOf(p, 16)] >> 5) & 31)); });
        return;
    }
    eachPixel(pixMap, rect, [](UInt8* p) {
        RGBColor c{static_cast<unsigned short>(p[1] << 8), static_cast<unsigned short>(p[2] << 8),
                   static_cast<unsigned short>(p[3] << 8)};
        HSLColor h;
        myRGB2HSL(&c, &h);
        p[1] = p[2] = p[3] = UInt8(h.lightness >> 8);
    });
}

void BWbySaturation(GWorldPtr src, GWorldPtr dst, Rect rect, long level, long mode) {
    PixMapHandle ps = src ? QDGetPortPixMap(src) : nullptr;
    PixMapHandle pd = dst ? QDGetPortPixMap(dst) : nullptr;
    if (!ps || !pd || !directDepth(ps) || QDGetPixDepth(ps) != QDGetPixDepth(pd)) return;
    if (!clipToMap(ps, rect) || !clipToMap(pd, rect)) return;
    MakeHSLTable16();
    if (!myRGB2HSL16Table2) return;
    int depth = QDGetPixDepth(ps), bpp = depth / 8;
    // The percentage becomes a step count: 50 gives 16, and 100 gives 32, which no 5-bit
    // saturation exceeds, so nothing is painted.
    long T = std::labs(level) * 32 / 100;
    for (int v = rect.top; v < rect.bottom; ++v) {
        const UInt8* s = pixelAddress(ps, rect.left, v);
        UInt8* d = pixelAddress(pd, rect.left, v);
        for (int h = rect.left; h < rect.right; ++h, s += bpp, d += bpp) {
            unsigned code = codeOf(s, depth);
            unsigned hsl = myRGB2HSL16Table2[code];
            int sat = int((hsl >> 5) & 31);
            int c[3] = {int(code >> 10) & 31, int(code >> 5) & 31, int(code) & 31};
            if (mode >= 1 && mode <= 3) {
                int k = int(mode) - 1;
                // Setting sat to 0 excludes the pixel, since T is never negative. A tie for the
                // largest channel does not exclude it.
                if (c[k] > c[(k + 1) % 3] && c[k] > c[(k + 2) % 3]) sat = 0;
            }
            // Skipped pixels keep what dst already held, so the caller decides the background.
            if (sat <= T) continue;
            // Doubling stops at the 5-bit maximum: 10 gives 20, and 16 or more gives 31. In the
            // coloured case this value serves as lightness as well as saturation.
            int value = std::min(2 * sat, 31);
            if (level < 0)
                putGrey5(d, depth, value);
            else
                putCode(
                    d, depth,
                    myHSL2RGB16Table2[(hsl & 0x7C00) | unsigned(std::min(2 * int((hsl >> 5) & 31), 31)) << 5 |
                                      unsigned(value)]);
        }
    }
}

// ---- earlier conversions ------------------------------------------------------------------------

void oldmyRGB2HSL(const RGBColor* rgb, HSLColor* hsl) {
    double R = rgb->red, G = rgb->green, B = rgb->blue;
    double L = 0.333 * R + 0.3333 * G + 0.3333 * B;
    // The constants are a third of a turn and a full turn in radians. atan2 is never below -pi, so
    // the difference stays above -5.24 and one added turn makes it non-negative.
    double theta = std::atan2(R - L, B - L) - 2.0943933;
    if (theta < 0) theta += 6.28318;
    if (theta > 6.28318) theta -= 6.28318;
    hsl->hue = static_cast<unsigned short>(long(theta * 65536 / 6.28318));
    hsl->saturation = static_cast<unsigned short>(long(std::sqrt((R - L) * (R - L) + (B - L) * (B - L))));
    hsl->lightness = static_cast<unsigned short>(long(L));
}

namespace {

// One channel in the hue circle: its own letter, the letter of the primary before it on the
// circle, its position in units of 65536 to the turn, and its level.
struct SectorEntry {
    char first, second;
    SInt32 base;
    UInt16 value;
};

unsigned short sectorHue(unsigned short r, unsigned short g, unsigned short b, unsigned short* light,
                         unsigned short* sat) {
    SectorEntry e[3] = {{'R', 'B', 0, r}, {'G', 'R', 21845, g}, {'B', 'G', 43960, b}};
    std::qsort(e, 3, sizeof(SectorEntry), [](const void* a, const void* b2) {
        return compareMYHSL(&static_cast<const SectorEntry*>(a)->value,
                            &static_cast<const SectorEntry*>(b2)->value);
    });
    long mx = e[0].value, mid = e[1].value, mn = e[2].value;
    // The middle channel's share of the largest is scaled to a sixth of a turn, 10922 units: with
    // red 65535, green 32768 and blue 0, t is 5461. A black pixel would divide by zero, so it gets
    // 0.
    long t = mx ? (mid * 65535 / mx) * 10922 / 65535 : 0;
    // The hue moves from the largest channel's position towards the middle one, backwards when
    // that is the preceding primary. Going back from red gives a negative number that the final
    // cast wraps: -5461 becomes 60075.
    long hue = e[1].first == e[0].second ? e[0].base - t : e[0].base + t;
    if (light) *light = static_cast<unsigned short>((mx + mn) / 2);
    if (sat) *sat = static_cast<unsigned short>(mx - mn);
    return static_cast<unsigned short>(hue);
}

} // namespace

int compareMYHSL(const void* a, const void* b) {
    // Subtracting a from b sorts the largest first, as sectorHue expects; two 16-bit values cannot
    // overflow the int difference.
    return int(*static_cast<const UInt16*>(b)) - int(*static_cast<const UInt16*>(a));
}

void myRGB2HSLOld(const RGBColor* rgb, HSLColor* hsl) {
    hsl->hue = sectorHue(rgb->red, rgb->green, rgb->blue, &hsl->lightness, &hsl->saturation);
    // With nearly equal channels the hue says little, and qsort leaves the order of equal ones
    // unspecified, so near-greys are given hue 0.
    if (hsl->saturation <= 4) hsl->hue = 0;
}

unsigned short getMyRGB2Heu16(short pixel) {
    auto wide = [](int c) { return static_cast<unsigned short>(c << 11 | (c >> 1) << 7); };
    UInt16 v = UInt16(pixel);
    return sectorHue(wide((v >> 10) & 31), wide((v >> 5) & 31), wide(v & 31), nullptr, nullptr);
}

short myAtan2(short y, short x) {
    static const std::array<long, 46> atn = [] {
        std::array<long, 46> t{};
        for (int k = 0; k <= 45; ++k) t[std::size_t(k)] = std::lround(65536.0 * std::tan(k * kPi / 180));
        // These two entries are set by hand. The last one is 65535 so that it fits 16 bits like r,
        // yet stays above the largest r, which ends the search below.
        t[24] = 29178;
        t[45] = 65535;
        return t;
    }();
    long ax = std::labs(x), ay = std::labs(y);
    // base is the start of the 45-degree sector holding the point, in whole degrees.
    int base;
    if (y >= 0 && x > 0)
        base = ay < ax ? 0 : 45;
    else if (y >= 0)
        base = ay > ax ? 90 : (y == 0 ? 180 : 135);
    else if (x < 0)
        base = ay < ax ? 180 : 225;
    else
        base = ay > ax ? 270 : 315;
    // Points on an axis or a diagonal are exact and need no table; (0, 0) gives 1800.
    if (x == 0 || y == 0 || ax == ay) return short(base * 10);
    // The smaller side over the larger, as a 16-bit fraction. Equal sides have already returned,
    // so it stays below 65536.
    long r = UInt16((std::min(ax, ay) << 16) / std::max(ax, ay));
    std::size_t i = 1;
    while (i < 45 && r >= atn[i]) ++i;
    // Interpolates between the two neighbouring whole degrees, in tenths, giving the angle from
    // the nearest axis.
    long a = 10 * long(i - 1) + 10 * (r - atn[i - 1]) / (atn[i] - atn[i - 1]);
    // In the sectors starting at 45, 135, 225 and 315 the nearest axis lies ahead, so the angle
    // counts back from the sector's end. For x = 1, y = 2 the table gives 265, so 450 - 265 + 450
    // = 635.
    if (base % 90 == 45) a = 450 - a;
    return short(a + 10 * base);
}

long mySqrt(long a) {
    if (a <= 0) return 0;
    long x = a;
    // Newton's iteration in whole numbers, with a fixed number of rounds. From 100 it goes 50, 26,
    // 14, 10 and stays there. Since a is positive, x never falls to 0 and the division is valid.
    for (int i = 0; i < 15; ++i) x = (x + a / x) / 2;
    return x;
}
