/*
 * Adds to each pixel of one image the matching pixel of a second, weighted by that pixel's own
 * level, and writes the sum to a third. The lighting flags, read once per call, decide whether the
 * added blue or red is reduced first. A null world, or depths that are not all 16 or all 32 bits,
 * leaves the output untouched.
 */
#include "checks/color/doal_main_white.h"

#include <algorithm>

#include "checks/color/color_pixels_impl.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"

namespace q7n::color {

int isHML_() {
    if (gHasDOAL2 == 0 || gMMCBIs198_RGB == 0) return 0;
    return gSideLedIsBlue != 0 ? 2 : 1;
}

} // namespace q7n::color

void Sub_DOAL_MainWhite(GWorldPtr worldA, GWorldPtr worldB, Rect rect, GWorldPtr worldC, long mode) {
    using namespace q7n::color;
    if (!worldA || !worldB || !worldC) return;
    PixMapHandle pa = GetGWorldPixMap(worldA), pb = GetGWorldPixMap(worldB), pc = GetGWorldPixMap(worldC);
    const short depth = GetPixDepth(pa);
    if ((depth != 16 && depth != 32) || GetPixDepth(pb) != depth || GetPixDepth(pc) != depth) return;
    const int bpp = depth / 8;
    const int full = depth == 32 ? 255 : 31;
    const int lower = depth == 32 ? 32 : 4;
    const int hml = isHML_();
    Rect r = rect;
    // Only the pixels inside all three worlds are walked.
    const Rect ba = (**pa).bounds, bb = (**pb).bounds, bc = (**pc).bounds;
    r.top = std::max({r.top, ba.top, bb.top});
    r.left = std::max({r.left, ba.left, bb.left});
    r.bottom = std::min({r.bottom, ba.bottom, bb.bottom});
    r.right = std::min({r.right, ba.right, bb.right});
    // Taken from the unclipped rect, so its corner lands on worldC's corner and clipping shifts
    // nothing; top and left therefore need no clip against worldC.
    const int dx = bc.left - rect.left, dy = bc.top - rect.top;
    r.bottom = short(std::min<int>(r.bottom, bc.bottom - dy));
    r.right = short(std::min<int>(r.right, bc.right - dx));
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const Levels a = levelsAt(pixelAddress(pa, short(h), short(v)), bpp);
            const Levels b = levelsAt(pixelAddress(pb, short(h), short(v)), bpp);
            const int m = avg(avg(b.g, b.b), b.r);
            // At 32 bits, m = 124 gives gain 100, so red 200 adds 78. Squaring brings five-bit
            // levels near the same scale: 31 gives 240.
            const int gain = depth == 32 ? std::max(0, m - 24) : m * m / 4;
            int iR = (b.r * gain) >> 8, iG = (b.g * gain) >> 8, iB = (b.b * gain) >> 8;
            if (hml == 1) iB = std::max(0, iB - lower);
            if (hml == 2) iR = std::max(0, iR - lower);
            Levels c{std::min(full, a.r + iR), std::min(full, a.g + iG), std::min(full, a.b + iB)};
            // d is the rise left after clipping at full: 250 plus 20 stores 255, so only 5 comes
            // off the other channels.
            if (mode == 1) {
                const int d = c.b - a.b;
                c.r = std::max(0, c.r - d);
                c.g = std::max(0, c.g - d);
            } else if (mode == 2) {
                const int d = c.r - a.r;
                c.g = std::max(0, c.g - d);
                c.b = std::max(0, c.b - d);
            } else if (mode == 3) {
                const int d = c.g - a.g;
                c.r = std::max(0, c.r - d);
                c.b = std::max(0, c.b - d);
            }
            storeLevels(pixelAddress(pc, short(h + dx), short(v + dy)), bpp, c, 255);
        }
}
