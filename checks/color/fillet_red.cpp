// The fillet red count, the colour rejection and the picked-colour painting.
#include "checks/color/fillet_red.h"

#include <cmath>
#include <cstdlib>

#include "checks/color/color_pixels_impl.h"
#include "checks/matching/doal_red.h"
#include "checks/matching/point_ops.h"
#include "platform/system/not_yet.h"

long FilletRedCount(GWorldPtr world, Rect rect, short level) {
    PixMapHandle pm = q7n::color::directMap(world, rect);
    if (!pm) return 0;
    int bpp = GetPixDepth(pm) / 8, mx = bpp == 2 ? 31 : 255;
    bool blue = gSideLedIsBlue != 0;
    long sum = 0;
    q7n::color::eachPixel(pm, rect, [&](UInt8* p) {
        q7n::color::Levels c = q7n::color::levelsOf(p, bpp);
        int s = (blue ? c.b : c.r) + level;
        int c1 = c.g, c2 = blue ? c.r : c.b;
        if (c1 < s && c2 < s) sum += std::clamp(2 * s - c1 - c2 - std::abs(c1 - c2), 0, mx);
    });
    return sum;
}

void RejectRed(GWorldPtr, GWorldPtr, Rect, Rect) {
    // Its switches and level live in the preference record of the program model.
    Q7N_NOT_YET("RejectRed");
}

namespace {

struct Hsl {
    float h, s, l;
};

Hsl hslOf(int r, int g, int b) {
    Hsl c;
    rgb2hsl2(float(r) / 255, float(g) / 255, float(b) / 255, &c.h, &c.s, &c.l);
    if (c.s <= 0.05f) c.h = 0;
    return c;
}

} // namespace

void PaintColor(GWorldPtr src, GWorldPtr dst, Rect rect, unsigned long colour, float tolerance,
                unsigned long paint) {
    PixMapHandle pm = q7n::color::directMap(src, rect);
    if (!pm || GetPixDepth(pm) != 32) return;
    Hsl ref = hslOf(int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF));
    bool hasHue = ref.s > 0.05f;
    q7n::color::eachPixelPair(src, dst, rect, [&](UInt8* s, UInt8* d) {
        if (d[1] != 255 || d[2] != 255 || d[3] != 255) return; // painted already: the first paint wins
        Hsl p = hslOf(s[1], s[2], s[3]);
        if (std::fabs(ref.s - p.s) > tolerance || std::fabs(ref.l - p.l) > tolerance) return;
        if (hasHue) {
            float dh = std::fabs(ref.h - p.h);
            if (dh > 180) dh = 360 - dh;
            if (dh / 180 > tolerance) return;
        }
        store32(d, UInt32(paint));
    });
}
