// The fillet red count, the colour rejection and the picked-colour painting.
#include "checks/color/fillet_red.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "checks/color/color_pixels_impl.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/spuit_match_impl.h"
#include "imaging/pixels/side_led.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"

long FilletRedCount(GWorldPtr world, Rect rect, short level) {
    PixMapHandle pm = q7n::color::directMap(world, rect);
    if (!pm) return 0;
    int bpp = GetPixDepth(pm) / 8, mx = bpp == 2 ? 31 : 255;
    bool blue = gSideLedIsBlue != 0;
    long sum = 0;
    q7n::color::eachPixel(pm, rect, [&](UInt8* p) {
        q7n::color::Levels c = q7n::color::levelsAt(p, bpp);
        int s = (blue ? c.b : c.r) + level;
        int c1 = c.g, c2 = blue ? c.r : c.b;
        if (c1 < s && c2 < s) sum += std::clamp(2 * s - c1 - c2 - std::abs(c1 - c2), 0, mx);
    });
    return sum;
}

namespace {

// The clipped pair of rectangles of the rejection: dst inside the destination world and src the
// same size at the same offset inside the source world.
bool clipPair(PixMapHandle dpm, PixMapHandle spm, Rect& d, Rect& s) {
    const Rect& db = (**dpm).bounds;
    const Rect& sb = (**spm).bounds;
    int dh = s.left - d.left, dv = s.top - d.top;
    Rect r{short(std::max<int>({d.top, db.top, sb.top - dv})),
           short(std::max<int>({d.left, db.left, sb.left - dh})),
           short(std::min<int>({d.bottom, db.bottom, sb.bottom - dv})),
           short(std::min<int>({d.right, db.right, sb.right - dh}))};
    if (r.bottom <= r.top || r.right <= r.left) return false;
    d = r;
    s = Rect{short(r.top + dv), short(r.left + dh), short(r.bottom + dv), short(r.right + dh)};
    return true;
}

} // namespace

void RejectRed(GWorldPtr dst, GWorldPtr src, Rect dstRect, Rect srcRect) {
    SInt32 switches = q7n::prefs::read<SInt32>(kPrefRejectColorSwitches);
    if ((switches & 7) == 0 || !dst || !src) return;
    PixMapHandle dpm = GetGWorldPixMap(dst), spm = GetGWorldPixMap(src);
    if (!dpm || !*dpm || !spm || !*spm) return;
    if (!EqualRect(&dstRect, &srcRect)) {
        putInRectInRect(&(**spm).bounds, &srcRect);
        if (dstRect.right - dstRect.left != srcRect.right - srcRect.left ||
            dstRect.bottom - dstRect.top != srcRect.bottom - srcRect.top)
            return;
    }
    int depth = GetPixDepth(dpm);
    // Both worlds are read at the destination's depth, so a source of another depth would be read
    // beyond its rows: such a pair is left alone, as are parts of the rectangles outside a world.
    if ((depth != 16 && depth != 32) || GetPixDepth(spm) != depth) return;
    if (!clipPair(dpm, spm, dstRect, srcRect)) return;
    int bpp = depth / 8;
    SInt32 level = q7n::prefs::read<SInt32>(kPrefRejectColorLevel);
    int lvl = int(std::max<SInt32>(0, level + (bpp == 2 ? 2 : 16)));
    int margin = bpp == 2 ? 4 : 32;
    bool blueLamp = gSideLedIsBlue != 0;
    bool redOn = switches & 1, greenOn = switches & 2, blueOn = switches & 4;
    auto dominates = [](int c, int o1, int o2, int m) { return c - o1 > m && c - o2 > m; };
    int dv = srcRect.top - dstRect.top, dh = srcRect.left - dstRect.left;
    for (int v = dstRect.top; v < dstRect.bottom; ++v) {
        UInt8* d = pixelAddress(dpm, dstRect.left, v);
        const UInt8* s = pixelAddress(spm, dstRect.left + dh, v + dv);
        for (int h = dstRect.left; h < dstRect.right; ++h, d += bpp, s += bpp) {
            q7n::color::Levels c = q7n::color::levelsAt(s, bpp);
            // The lamp colour is tested first, against the editable level; the others against the
            // fixed margin.
            if (blueLamp) {
                if (blueOn && dominates(c.b, c.g, c.r, lvl))
                    c.b = 0;
                else if (greenOn && dominates(c.g, c.r, c.b, margin))
                    c.g = 0;
                else if (redOn && dominates(c.r, c.g, c.b, margin))
                    c.r = 0;
                else
                    continue;
            } else {
                if (redOn && dominates(c.r, c.g, c.b, lvl))
                    c.r = 0;
                else if (greenOn && dominates(c.g, c.r, c.b, margin))
                    c.g = 0;
                else if (blueOn && dominates(c.b, c.r, c.g, margin))
                    c.b = 0;
                else
                    continue;
            }
            q7n::color::storeLevels(d, bpp, c, -1);
        }
    }
}

void PaintColor(GWorldPtr src, GWorldPtr dst, Rect rect, unsigned long colour, float tolerance,
                unsigned long paint) {
    PixMapHandle pm = q7n::color::directMap(src, rect);
    if (!pm || GetPixDepth(pm) != 32) return;
    // Colours and paints are pixel words read in memory order (alpha, red, green, blue) as a
    // little-endian word: alpha is the low byte, so blue 0xFF0000FF and green 0x00FF00FF.
    auto channel = [](unsigned long word, int shift) { return float((word >> shift) & 0xFF) / 255; };
    SpuitReference ref;
    ref.skipHue =
        scratch_rgb2hsl(channel(colour, 8), channel(colour, 16), channel(colour, 24), &ref.h, &ref.s, &ref.v);
    const UInt8 mark[4] = {UInt8(paint), UInt8(paint >> 8), UInt8(paint >> 16), UInt8(paint >> 24)};
    q7n::color::eachPixelPair(src, dst, rect, [&](UInt8* s, UInt8* d) {
        // Only white is painted: the first paint wins.
        if (d[0] != 255 || d[1] != 255 || d[2] != 255 || d[3] != 255) return;
        float ph, ps, pl;
        scratch_rgb2hsl(float(s[1]) / 255, float(s[2]) / 255, float(s[3]) / 255, &ph, &ps, &pl);
        if (!q7n::color::spuitMatches(ref, ph, ps, pl, tolerance)) return;
        std::memcpy(d, mark, 4);
    });
}
