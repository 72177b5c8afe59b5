// The LED check's mask builders: direct row loops over the rectangle shared by the worlds given
// (led_pixels.h), the colour ranges painted by paint_by_color_range.
#include "checks/led/dust_masks.h"

#include "checks/led/led_image.h"
#include "checks/led/led_pixels.h"

using namespace q7n::led;

namespace {

// Two independent entry points turn LED pictures into masks. Each first narrows its areas to a
// rectangle that its worlds share, and gives up before writing if one cannot be had. Colour ranges
// are then painted over copies of the source picture, so the source is only read, and a last loop
// merges the painted copy with a mask already made. That loop steps its row pointers together,
// which is why the areas must match.
constexpr RGBColor kDustRed{0xFFFF, 0, 0};
constexpr RGBColor kDustBlack{0, 0, 0};
constexpr RGBColor kDustGreen{0, 0xFFFF, 0};
constexpr RGBColor kDustWhite{0xFFFF, 0xFFFF, 0xFFFF};

// The background of the LED when the picture shows none bright enough to measure.
constexpr IntRGBColor kDefaultBackground{171, 151, 152};

// Channels are not clamped: 230 with a step of 64 gives 166 and 294, which an IntRGBColor can hold
// though a pixel cannot.
IntRGBColor dustRange(IntRGBColor c, int by, int sign) {
    return IntRGBColor{c.red + sign * by, c.green + sign * by, c.blue + sign * by};
}

// The mean of the bright picture pixels (red + green + blue above 386) outside the lit mask.
IntRGBColor backgroundColour(const LedArea& picture, const LedArea& mask) {
    long long sr = 0, sg = 0, sb = 0;
    long n = 0;
    for (int v = picture.top(); v < picture.bottom(); ++v) {
        const UInt8* p = picture.row(v);
        const UInt8* m = mask.row(v);
        for (int h = 0; h < picture.width(); ++h, p += 4, m += 4) {
            // Byte 0 is alpha, so the colour sum starts at byte 1.
            if (ledLoad(m) == kLedPureRed || p[1] + p[2] + p[3] <= 386) continue;
            sr += p[1], sg += p[2], sb += p[3];
            ++n;
        }
    }
    if (n == 0) return kDefaultBackground;
    return IntRGBColor{int32_t(sr / n), int32_t(sg / n), int32_t(sb / n)};
}

// Owns a temporary 32-bit world and disposes it on every return; copying is deleted because two
// owners would dispose it twice.
struct DustWorld {
    GWorldPtr world = nullptr;
    explicit DustWorld(const Rect& r) {
        if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) world = nullptr;
    }
    ~DustWorld() {
        if (world) DisposeGWorld(world);
    }
    DustWorld(const DustWorld&) = delete;
    DustWorld& operator=(const DustWorld&) = delete;
};

} // namespace

void dustDetect2(GWorldPtr picture, GWorldPtr mask, GWorldPtr result, Rect r) {
    LedArea m, out;
    if (!ledAreas(mask, result, r, m, out)) return;
    if (picture) {
        LedArea p, m2;
        if (!ledAreas(picture, mask, m.rect(), p, m2)) return;
        const Rect area = p.rect();
        // The picture may have narrowed the rectangle, so mask and result are both taken again
        // over the final area.
        m = m2;
        if (!ledArea(result, area, out)) return;
        const IntRGBColor colour = backgroundColour(p, m);
        ledCopyArea(picture, result, area);
        RGBColor mean{};
        if (paint_by_color_range(result, area, dustRange(colour, 64, -1), dustRange(colour, 64, 1), kDustRed,
                                 kDustBlack, &mean) > 0) {
            const IntRGBColor c{mean.red, mean.green, mean.blue};
            // The first pass painted over the copy, so the picture is copied afresh before the
            // range is centred on the measured mean.
            ledCopyArea(picture, result, area);
            paint_by_color_range(result, area, dustRange(c, 64, -1), dustRange(c, 64, 1), kDustRed,
                                 kDustBlack, nullptr);
        }
        // The LED and whatever the dust ranges marked.
        for (int v = m.top(); v < m.bottom(); ++v) {
            const UInt8* q = m.row(v);
            UInt8* o = out.row(v);
            for (int h = 0; h < m.width(); ++h, q += 4, o += 4) {
                // Any colour left in the mask counts here, while the branch without a picture
                // accepts pure red alone.
                const bool any = (q[1] | q[2] | q[3] | o[1] | o[2] | o[3]) != 0;
                ledStore(o, any ? kLedWhite : kLedBlack);
            }
        }
        return;
    }
    for (int v = m.top(); v < m.bottom(); ++v) {
        const UInt8* q = m.row(v);
        UInt8* o = out.row(v);
        for (int h = 0; h < m.width(); ++h, q += 4, o += 4)
            ledStore(o, ledLoad(q) == kLedPureRed ? kLedWhite : kLedBlack);
    }
}

void dustDetect(GWorldPtr a, GWorldPtr b, GWorldPtr c, Rect r) {
    LedArea pa, pc;
    if (!ledAreas(a, c, r, pa, pc)) return;
    LedArea pb;
    // Adding b can shrink the rectangle, so a is fetched again to match.
    if (!ledAreas(b, c, pa.rect(), pb, pc) || !ledArea(a, pc.rect(), pa)) return;
    const Rect area = pa.rect();
    DustWorld t(area);
    LedArea pt;
    if (!ledArea(t.world, area, pt)) return;
    ledCopyArea(a, c, area);
    // Painting replaces the pixels it tests, so the second range needs its own copy.
    ledCopyArea(a, t.world, area);
    paint_by_color_range(t.world, area, IntRGBColor{107, 93, 88}, IntRGBColor{235, 221, 216}, kDustGreen,
                         kDustBlack, nullptr);
    paint_by_color_range(c, area, IntRGBColor{0, 0, 0}, IntRGBColor{64, 64, 64}, kDustWhite, kDustBlack,
                         nullptr);
    for (int v = area.top; v < area.bottom; ++v) {
        UInt8* o = pc.row(v);
        const UInt8* x = pt.row(v);
        const UInt8* y = pb.row(v);
        for (int h = 0; h < pc.width(); ++h, o += 4, x += 4, y += 4) {
            // White absorbs the other marks, while green over a red pixel of b gives yellow (255,
            // 255, 0).
            o[1] = UInt8(o[1] | x[1] | y[1]);
            o[2] = UInt8(o[2] | x[2] | y[2]);
            o[3] = UInt8(o[3] | x[3] | y[3]);
        }
    }
}
