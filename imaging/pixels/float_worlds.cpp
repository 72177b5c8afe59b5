// Float worlds, 48-bit pixels, reductions and colour-space conversions of whole worlds.
//
// Every walk goes through one row walker that checks both maps are present, moves the rectangle
// to the origin and hands each row's pair of pointers to a per-pixel step; the steps read their
// pixel through memcpy, so no unaligned float or word is ever dereferenced.
#include "imaging/pixels/float_worlds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"

namespace {

constexpr double kPi = 3.141592653589793;
// One third of a turn, 65536 / 3, in the hue units of ConvertGWorldRGBHSL, where pi corresponds to
// 32768.
constexpr double kHueOffset = 21845.333333333332;

// One float pixel of 12 bytes, the stride the walks below pass for float maps. The luminance
// conversion also stores hue, chroma and luminance in r, g and b, in that order.
struct Float3 {
    float r, g, b;
};
// One 48-bit pixel of 6 bytes. Its words are loaded and stored in the machine's own byte order,
// unlike 16-bit pixels, which go through readBE16 and writeBE16.
struct U16x3 {
    std::uint16_t r, g, b;
};

template <class T> T load(const UInt8* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T> void store(UInt8* p, const T& v) {
    std::memcpy(p, &v, sizeof(T));
}

// Builds the word byte by byte, so 16-bit pixels are read as big-endian on any host.
unsigned readBE16(const UInt8* p) {
    return unsigned(p[0] << 8) | p[1];
}
void writeBE16(UInt8* p, unsigned w) {
    p[0] = UInt8(w >> 8);
    p[1] = UInt8(w);
}

// Truncates rather than rounds: 30.9 with hi 31 gives 30. The range tests come before the cast
// because converting an out-of-range double to int is undefined.
int clampInt(double v, int hi) {
    if (!(v > 0)) return 0; // also NaN
    if (v >= hi) return hi;
    return int(v);
}

// Calls step(srcPixel, dstPixel) for every pixel of r's size from the maps' first row and column.
template <class Step>
void walk(PixMapHandle src, PixMapHandle dst, const Rect* r, int srcBytes, int dstBytes, Step step) {
    // Only the size of r counts; its offset is ignored and nothing is compared with the maps'
    // bounds, so callers must pass a size that fits both. These early returns come before the
    // locks, which keeps every lock paired with an unlock.
    if (!src || !*src || !dst || !*dst || !r) return;
    const int width = r->right - r->left, height = r->bottom - r->top;
    if (width <= 0 || height <= 0) return;
    LockPixels(src);
    LockPixels(dst);
    // The base addresses are read only after both maps are locked. If either is null the rows are
    // skipped, but control still reaches the unlocks.
    auto* sb = reinterpret_cast<const UInt8*>((**src).baseAddr);
    auto* db = reinterpret_cast<UInt8*>((**dst).baseAddr);
    if (sb && db)
        for (int y = 0; y < height; ++y) {
            // Rows advance by each map's own rowBytes, so padding at the end of a row is stepped
            // over. When src and dst are the same map, s and d point at the same pixel and a step
            // can work in place.
            const UInt8* s = sb + std::ptrdiff_t(y) * (**src).rowBytes;
            UInt8* d = db + std::ptrdiff_t(y) * (**dst).rowBytes;
            for (int x = 0; x < width; ++x)
                step(s + std::ptrdiff_t(x) * srcBytes, d + std::ptrdiff_t(x) * dstBytes);
        }
    UnlockPixels(src);
    UnlockPixels(dst);
}

// Rect lists top, left, bottom, right, so the height comes before the width here.
Rect atOrigin(const Rect& b) {
    return Rect{0, 0, short(b.bottom - b.top), short(b.right - b.left)};
}

PixMapHandle mapOf(GWorldPtr w) {
    return w ? GetGWorldPixMap(w) : nullptr;
}

// The image rectangle (at the origin) a float world holds: half its width.
Rect floatImageRect(GWorldPtr w) {
    Rect r = atOrigin((**GetGWorldPixMap(w)).bounds);
    // A float pixel takes 12 bytes, two 48-bit pixels, so a map 200 wide holds an image 100 wide.
    // The map is dereferenced unchecked, so callers test the world first.
    r.right = short(r.right / 2);
    return r;
}

// Serves as the guard before code that reads pixels directly: the map must exist, have a base
// address and have exactly this depth.
bool worldPixels(GWorldPtr w, short depth) {
    PixMapHandle pm = mapOf(w);
    return pm && *pm && (**pm).baseAddr && (**pm).pixelSize == depth;
}

} // namespace

QDErr NewFloatGWorld(GWorldPtr* world, const Rect* imageBounds) {
    if (!world || !imageBounds) return paramErr;
    *world = nullptr;
    const int width = imageBounds->right - imageBounds->left;
    // The doubled right edge must fit the short in Rect. With left at 0, a width of 16383 gives
    // 32766 and passes, while 16384 gives 32768 and is refused. The output was already cleared, so
    // the caller sees null.
    if (width < 0 || imageBounds->left + 2 * width > 32767) return paramErr;
    Rect b = *imageBounds;
    b.right = short(b.left + 2 * width);
    return NewGWorld(world, 48, &b, nullptr, nullptr, 0);
}

void CopyPixMap16toFloat(PixMapHandle src, PixMapHandle dst, Rect* r) {
    // Each five-bit channel is divided by 31, so 0 maps to 0.0 and 31 to 1.0. The top bit of the
    // word is ignored.
    walk(src, dst, r, 2, 12, [](const UInt8* s, UInt8* d) {
        const unsigned w = readBE16(s);
        store(d, Float3{float((w >> 10) & 31) / 31.0f, float((w >> 5) & 31) / 31.0f, float(w & 31) / 31.0f});
    });
}

void CopyPixMapFloatto16(PixMapHandle src, PixMapHandle dst, Rect* r) {
    // Channels are clamped to 0..31 and truncated, so 0.5 becomes 15, and NaN becomes 0. Clamping
    // also stops a channel from spilling into its neighbour's bits; the top bit stays clear.
    walk(src, dst, r, 12, 2, [](const UInt8* s, UInt8* d) {
        const auto f = load<Float3>(s);
        writeBE16(d, unsigned(clampInt(f.r * 31.0f, 31) << 10) | unsigned(clampInt(f.g * 31.0f, 31) << 5) |
                         unsigned(clampInt(f.b * 31.0f, 31)));
    });
}

void CopyPixMapFloatto32(PixMapHandle src, PixMapHandle dst, Rect* r) {
    // Byte 0 is set to 255 and the colours follow in bytes 1 to 3. Truncation makes 0.5 into 127.
    walk(src, dst, r, 12, 4, [](const UInt8* s, UInt8* d) {
        const auto f = load<Float3>(s);
        d[0] = 255;
        d[1] = UInt8(clampInt(f.r * 255.0f, 255));
        d[2] = UInt8(clampInt(f.g * 255.0f, 255));
        d[3] = UInt8(clampInt(f.b * 255.0f, 255));
    });
}

void CopyPixMap24to48(PixMapHandle src, PixMapHandle dst, Rect* r) {
    // Values are widened without scaling, so 255 stays 255 in the 16-bit channel. Byte 0 is
    // dropped.
    walk(src, dst, r, 4, 6, [](const UInt8* s, UInt8* d) { store(d, U16x3{s[1], s[2], s[3]}); });
}

void CopyPixMap48to24(PixMapHandle src, PixMapHandle dst, Rect* r) {
    // Reverses CopyPixMap24to48 by keeping the low byte, so channels are expected in 0..255; 256
    // would come out as 0.
    walk(src, dst, r, 6, 4, [](const UInt8* s, UInt8* d) {
        const auto v = load<U16x3>(s);
        d[0] = 255;
        d[1] = UInt8(v.r);
        d[2] = UInt8(v.g);
        d[3] = UInt8(v.b);
    });
}

void CopyPixMap16to48(PixMapHandle src, PixMapHandle dst, Rect* r) {
    walk(src, dst, r, 2, 6, [](const UInt8* s, UInt8* d) {
        const unsigned w = readBE16(s);
        // Here the five bits move to the top of the word, so 31 becomes 63488. That is a different
        // scale from CopyPixMap24to48, and CopyPixMap48to16 is the matching way back.
        store(d, U16x3{std::uint16_t(((w >> 10) & 31) << 11), std::uint16_t(((w >> 5) & 31) << 11),
                       std::uint16_t((w & 31) << 11)});
    });
}

void CopyPixMap48to16(PixMapHandle src, PixMapHandle dst, Rect* r) {
    walk(src, dst, r, 6, 2, [](const UInt8* s, UInt8* d) {
        const auto v = load<U16x3>(s);
        writeBE16(d, unsigned(v.r >> 11) << 10 | unsigned(v.g >> 11) << 5 | unsigned(v.b >> 11));
    });
}

void ConvertPixMapFloat48ToRGB48(PixMapHandle src, PixMapHandle dst, Rect* r) {
    // Reads 6-byte integer pixels and writes 12-byte float pixels. Words are taken as signed and
    // not scaled, so 0xFFFF becomes -1.0.
    walk(src, dst, r, 6, 12, [](const UInt8* s, UInt8* d) {
        const auto v = load<U16x3>(s);
        store(d, Float3{float(std::int16_t(v.r)), float(std::int16_t(v.g)), float(std::int16_t(v.b))});
    });
}

void ConvertPixMapRGB48ToFloat48(PixMapHandle src, PixMapHandle dst, Rect* r) {
    // Truncated toward zero into the signed 16-bit range.
    auto to16 = [](float f) {
        // NaN passes through std::clamp unchanged and cannot be cast to an integer, so it is
        // turned into 0 first. Other values are clamped before the cast: 40000 becomes 32767.
        if (!(f == f)) return std::uint16_t(0);
        return std::uint16_t(std::int16_t(std::clamp(f, -32768.0f, 32767.0f)));
    };
    walk(src, dst, r, 12, 6, [&](const UInt8* s, UInt8* d) {
        const auto f = load<Float3>(s);
        store(d, U16x3{to16(f.r), to16(f.g), to16(f.b)});
    });
}

void CopyGWorld16toFloat(GWorldPtr src16, GWorldPtr dstFloat) {
    if (!mapOf(src16) || !mapOf(dstFloat)) return;
    q7n::qd::SavedGWorld keep;
    SetGWorld(src16, nullptr);
    // The size comes from the 16-bit world because the float world's bounds are twice as wide as
    // its image.
    Rect r = atOrigin((**mapOf(src16)).bounds);
    CopyPixMap16toFloat(mapOf(src16), mapOf(dstFloat), &r);
}

void CopyGWorldFloatto16(GWorldPtr srcFloat, GWorldPtr dst16) {
    if (!mapOf(srcFloat) || !mapOf(dst16)) return;
    q7n::qd::SavedGWorld keep;
    SetGWorld(srcFloat, nullptr);
    // Again the 16-bit world gives the size, so the float image must be at least as large as the
    // destination.
    Rect r = atOrigin((**mapOf(dst16)).bounds);
    CopyPixMapFloatto16(mapOf(srcFloat), mapOf(dst16), &r);
}

void CopyGWorldWithType(GWorldPtr src, GWorldPtr dst, short type) {
    if (!mapOf(src) || !mapOf(dst)) return;
    // The type names the direction: 2 is 16-bit to float, 1 is float to 32-bit, 0 is float to
    // 16-bit, and other values copy nothing. The size is the source's, so cases 1 and 0, whose
    // source is a float world, halve the width to get the image. Depths are not checked against
    // the type.
    Rect r = atOrigin((**mapOf(src)).bounds);
    switch (type) {
    case 2:
        CopyPixMap16toFloat(mapOf(src), mapOf(dst), &r);
        break;
    case 1:
        r.right = short(r.right / 2);
        CopyPixMapFloatto32(mapOf(src), mapOf(dst), &r);
        break;
    case 0:
        r.right = short(r.right / 2);
        CopyPixMapFloatto16(mapOf(src), mapOf(dst), &r);
        break;
    default:
        break;
    }
}

GWorldPtr ReduceImage(GWorldPtr world32) {
    if (!worldPixels(world32, 32)) return nullptr;
    const Rect b = atOrigin((**mapOf(world32)).bounds);
    // Integer halving drops an odd last row or column, so a 5 by 5 world gives 2 by 2 and the rows
    // and columns read below stay inside the source. The caller owns the returned world.
    const Rect half{0, 0, short(b.bottom / 2), short(b.right / 2)};
    GWorldPtr out = nullptr;
    if (NewGWorld(&out, 32, &half, nullptr, nullptr, 0) != noErr || !out) return nullptr;
    PixMapHandle s = mapOf(world32), d = mapOf(out);
    auto* sb = reinterpret_cast<const UInt8*>((**s).baseAddr);
    auto* db = reinterpret_cast<UInt8*>((**d).baseAddr);
    for (int y = 0; y < half.bottom; ++y) {
        const UInt8* r0 = sb + std::ptrdiff_t(2 * y) * (**s).rowBytes;
        const UInt8* r1 = r0 + (**s).rowBytes;
        UInt8* o = db + std::ptrdiff_t(y) * (**d).rowBytes;
        for (int x = 0; x < half.right; ++x) {
            // Eight bytes are two 32-bit pixels, so a and c point at the upper and lower pairs of
            // one 2 by 2 block.
            const UInt8* a = r0 + 8 * x;
            const UInt8* c = r1 + 8 * x;
            o[4 * x] = 0;
            // The sum is formed in int, at most 1020, so it cannot overflow a byte before the
            // division. The mean is truncated: 1, 2, 2, 2 gives 1.
            for (int k = 1; k < 4; ++k) o[4 * x + k] = UInt8((a[k] + a[k + 4] + c[k] + c[k + 4]) / 4);
        }
    }
    return out;
}

GWorldPtr ReduceFloatImage(GWorldPtr floatWorld) {
    if (!worldPixels(floatWorld, 48)) return nullptr;
    const Rect img = floatImageRect(floatWorld);
    // These are image sizes, not map sizes: a 100 by 60 image gives 50 by 30, and NewFloatGWorld
    // doubles the width again for the new map.
    const Rect half{0, 0, short(img.bottom / 2), short(img.right / 2)};
    GWorldPtr out = nullptr;
    if (NewFloatGWorld(&out, &half) != noErr || !out) return nullptr;
    PixMapHandle s = mapOf(floatWorld), d = mapOf(out);
    auto* sb = reinterpret_cast<const UInt8*>((**s).baseAddr);
    auto* db = reinterpret_cast<UInt8*>((**d).baseAddr);
    for (int y = 0; y < half.bottom; ++y) {
        const UInt8* r0 = sb + std::ptrdiff_t(2 * y) * (**s).rowBytes;
        const UInt8* r1 = r0 + (**s).rowBytes;
        UInt8* o = db + std::ptrdiff_t(y) * (**d).rowBytes;
        for (int x = 0; x < half.right; ++x) {
            // The stride of 24 bytes covers two float pixels, and the second of each pair lies 12
            // bytes further on.
            const auto a = load<Float3>(r0 + 24 * x), b = load<Float3>(r0 + 24 * x + 12);
            const auto c = load<Float3>(r1 + 24 * x), e = load<Float3>(r1 + 24 * x + 12);
            store(o + 12 * x, Float3{0.25f * (a.r + b.r + c.r + e.r), 0.25f * (a.g + b.g + c.g + e.g),
                                     0.25f * (a.b + b.b + c.b + e.b)});
        }
    }
    return out;
}

void FillGWorldValue16(GWorldPtr world, short r, short g, short b) {
    if (!worldPixels(world, 16)) return;
    PixMapHandle pm = mapOf(world);
    const Rect box = atOrigin((**pm).bounds);
    // Channels are expected in 0..31 and are not clamped. A larger one runs into the next field: a
    // green of 32 sets the lowest bit of red.
    const unsigned word = (unsigned(r) << 10 | unsigned(g) << 5 | unsigned(b)) & 0xFFFF;
    walk(pm, pm, &box, 2, 2, [&](const UInt8*, UInt8* d) { writeBE16(d, word); });
}

// ---- Colour arrays -------------------------------------------------------------------------

void RGBArrayToHSV(CMColor* colors, unsigned long count) {
    if (!colors) return;
    for (unsigned long i = 0; i < count; ++i) {
        // All three channels are read into locals first because the rgb and hsv members of CMColor
        // share storage, and the writes below replace them.
        const double r = colors[i].rgb.red, g = colors[i].rgb.green, b = colors[i].rgb.blue;
        const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
        double h = 0; // in sixths of a turn
        if (delta > 0) {
            if (mx == r)
                h = (g - b) / delta;
            else if (mx == g)
                h = 2 + (b - r) / delta;
            else
                h = 4 + (r - g) / delta;
            // When red is the largest and blue exceeds green, the quotient is negative: -0.5
            // becomes 5.5, which keeps the hue within one turn.
            if (h < 0) h += 6;
        }
        // Black has a maximum of 0 and would divide by zero, so its saturation is set to 0. Greys
        // have a delta of 0 and get hue 0 and saturation 0.
        const double s = mx > 0 ? delta / mx : 0;
        // A hue just short of a full turn can round to 65536, and the mask wraps it to 0. Pure
        // green has h = 2 and is stored as 21845.
        colors[i].hsv.hue = std::uint16_t(std::lround(h / 6 * 65536) & 0xFFFF);
        colors[i].hsv.saturation = std::uint16_t(std::lround(s * 65535));
        colors[i].hsv.value = std::uint16_t(mx);
    }
}

void hsvSectorRGB(int sector, double v, double p, double q, double t, double* r, double* g, double* b) {
    // The initial order v, t, p is the answer for sector 0, which is why the switch has no case
    // for it.
    double c[3] = {v, t, p};
    switch (sector) {
    case 1:
        c[0] = q, c[1] = v, c[2] = p;
        break;
    case 2:
        c[0] = p, c[1] = v, c[2] = t;
        break;
    case 3:
        c[0] = p, c[1] = q, c[2] = v;
        break;
    case 4:
        c[0] = t, c[1] = p, c[2] = v;
        break;
    case 5:
        c[0] = v, c[1] = p, c[2] = q;
        break;
    default:
        break;
    }
    *r = c[0], *g = c[1], *b = c[2];
}

void HSVArrayToRGB(CMColor* colors, unsigned long count) {
    if (!colors) return;
    for (unsigned long i = 0; i < count; ++i) {
        // Hue is divided by 65536, so h stays below 6, while saturation is divided by 65535, so a
        // full value gives exactly 1. Hue 21845 with full saturation and value 65280 falls at the
        // end of sector 1 and gives red 2, green 65280, blue 0.
        const double h = colors[i].hsv.hue / 65536.0 * 6, s = colors[i].hsv.saturation / 65535.0;
        const double v = colors[i].hsv.value;
        const int sector = int(h) % 6;
        const double f = h - std::floor(h);
        const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
        double r, g, b;
        hsvSectorRGB(sector, v, p, q, t, &r, &g, &b);
        // The rounded value is clamped before it is narrowed, and the long literals match the
        // result type of std::lround, which std::clamp requires.
        auto to16 = [](double x) { return std::uint16_t(std::clamp(std::lround(x), 0L, 65535L)); };
        colors[i].rgb = CMRGBColor{to16(r), to16(g), to16(b)};
    }
}

Boolean MakeRGBArray(GWorldPtr world, CMColor** out, unsigned long* count) {
    // The count is cleared first, so it reads 0 after any failure; *out is left untouched then. On
    // success the caller owns the array and releases it with DisposePtr.
    if (count) *count = 0;
    if (!out || !count || !worldPixels(world, 32)) return false;
    PixMapHandle pm = mapOf(world);
    const Rect box = atOrigin((**pm).bounds);
    const unsigned long n = static_cast<unsigned long>(box.right) * static_cast<unsigned long>(box.bottom);
    // At least one element is requested, so a null result means the allocation failed and not that
    // the world is empty.
    auto* colors = reinterpret_cast<CMColor*>(NewPtrClear(Size(std::max(n, 1UL) * sizeof(CMColor))));
    if (!colors) return false;
    unsigned long i = 0;
    // Entries follow the pixels row by row. Each byte moves to the high half of its channel, so
    // 255 becomes 65280, and the shift by 8 in MakeRGBGWorldFromRGBArray undoes it exactly.
    walk(pm, pm, &box, 4, 4, [&](const UInt8* s, UInt8*) {
        colors[i++].rgb =
            CMRGBColor{std::uint16_t(s[1] << 8), std::uint16_t(s[2] << 8), std::uint16_t(s[3] << 8)};
    });
    *out = colors;
    *count = n;
    return true;
}

Boolean MakeHSVArray(GWorldPtr world, CMColor** out, unsigned long* count) {
    if (!MakeRGBArray(world, out, count)) return false;
    RGBArrayToHSV(*out, *count);
    return true;
}

Boolean MakeRGBGWorldFromRGBArray(GWorldPtr world, CMColor* colors, unsigned long count) {
    if (!colors || !worldPixels(world, 32)) return false;
    PixMapHandle pm = mapOf(world);
    const Rect box = atOrigin((**pm).bounds);
    // Too few colours are refused before any pixel is written; surplus entries are ignored.
    if (count < static_cast<unsigned long>(box.right) * static_cast<unsigned long>(box.bottom)) return false;
    unsigned long i = 0;
    walk(pm, pm, &box, 4, 4, [&](const UInt8*, UInt8* d) {
        const CMRGBColor& c = colors[i++].rgb;
        d[0] = 255;
        d[1] = UInt8(c.red >> 8);
        d[2] = UInt8(c.green >> 8);
        d[3] = UInt8(c.blue >> 8);
    });
    return true;
}

Boolean MakeRGBGWorldFromHSVArray(GWorldPtr world, CMColor* colors, unsigned long count) {
    if (!colors || !worldPixels(world, 32)) return false;
    // The conversion happens in the caller's array, which holds RGB afterwards and must not be
    // passed here again as HSV. This is so even if the count then proves too small.
    HSVArrayToRGB(colors, count);
    return MakeRGBGWorldFromRGBArray(world, colors, count);
}

Boolean ConvertHSVGWorldFromRGBGWorld(GWorldPtr world) {
    CMColor* colors = nullptr;
    unsigned long n = 0;
    if (!MakeHSVArray(world, &colors, &n)) return false;
    // The HSV values are written through the rgb view of the same storage, so hue, saturation and
    // value land in the red, green and blue bytes, keeping their top eight bits. A pixel of 0,
    // 255, 0 becomes 85, 255, 255.
    const Boolean ok = MakeRGBGWorldFromRGBArray(world, colors, n);
    DisposePtr(reinterpret_cast<Ptr>(colors));
    return ok;
}

Boolean ConvertRGBGWorldFromHSVGWorld(GWorldPtr world) {
    CMColor* colors = nullptr;
    unsigned long n = 0;
    // The bytes hold hue, saturation and value here, and MakeRGBArray just widens them into the
    // shared storage. With eight bits per component the way back is not exact: 85, 255, 255
    // returns as 2, 255, 0.
    if (!MakeRGBArray(world, &colors, &n)) return false;
    const Boolean ok = MakeRGBGWorldFromHSVArray(world, colors, n);
    DisposePtr(reinterpret_cast<Ptr>(colors));
    return ok;
}

// ---- Luminance / chroma / hue ---------------------------------------------------------------

Boolean ConvertGWorldRGBHSL(GWorldPtr world, Boolean forward) {
    PixMapHandle pm = mapOf(world);
    if (!pm || !*pm) return false;
    // A world of another depth, or without pixels, is left unchanged and still reports true; only
    // a missing map gives false.
    if ((**pm).pixelSize != 48 || !(**pm).baseAddr) return true;
    const Rect box = floatImageRect(world);
    auto limit = [](double v) { return float(std::clamp(v, 0.0, 65535.0)); };
    // The map is both source and destination, so each pixel is loaded whole before it is
    // overwritten.
    walk(pm, pm, &box, 12, 12, [&](const UInt8*, UInt8* d) {
        const auto p = load<Float3>(d);
        // Only the value 1 selects the forward direction; any other value, even a nonzero one,
        // runs the inverse.
        if (forward == 1) {
            const double L = 0.3 * p.r + 0.59 * p.g + 0.11 * p.b;
            const double a = p.r - L, b = p.b - L;
            const double C = std::sqrt(a * a + b * b);
            // The angle has R - L as its sine part and B - L as its cosine part. Greys have no
            // angle, so their hue is set to 0.
            const double H = C != 0 ? std::atan2(a, b) * 32768.0 / kPi - kHueOffset : 0.0;
            store(d, Float3{float(H), float(C), float(L)});
        } else {
            const double H = p.r, C = p.g, L = p.b;
            if (C == 0) {
                store(d, Float3{float(L), float(L), float(L)});
                return;
            }
            const double theta = (H + kHueOffset) * kPi / 32768.0;
            const double s = C * std::sin(theta), c = C * std::cos(theta);
            // Here s is R - L and c is B - L. Green follows from the luminance weights: 0.3 s +
            // 0.59 (G - L) + 0.11 c = 0, which gives the factors 0.3 / 0.59 and 0.11 / 0.59.
            // Changing the forward weights means changing these too.
            store(d, Float3{limit(L + s), limit(L - 0.5084745762711864 * s - 0.1864406779661017 * c),
                            limit(L + c)});
        }
    });
    return true;
}
