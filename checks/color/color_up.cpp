#include "checks/color/color_up.h"

#include <algorithm>

#include "imaging/pixels/pixels.h"

void ColorUp(GWorldPtr world, Rect rect, short dR, short dG, short dB) {
    if (!world || (dR == 0 && dG == 0 && dB == 0)) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return;
    const int depth = (**pm).pixelSize;
    if (depth != 16 && depth != 32) return;
    Rect r;
    if (!SectRect(&rect, &(**pm).bounds, &r)) return;
    const int m = depth == 32 ? 8 : 1;
    const int f = depth == 32 ? 8 : 1;
    const int top = depth == 32 ? 255 : 31;
    auto clamp = [top](int v) { return std::clamp(v, 0, top); };
    for (int v = r.top; v < r.bottom; ++v) {
        for (int h = r.left; h < r.right; ++h) {
            UInt8* p = pixelAddress(pm, h, v);
            int R, G, B;
            if (depth == 32) {
                R = p[1];
                G = p[2];
                B = p[3];
            } else {
                const unsigned w = unsigned(p[0]) << 8 | p[1];
                R = int(w >> 10) & 31;
                G = int(w >> 5) & 31;
                B = int(w) & 31;
            }
            // Each test sees the channels already changed before it.
            if (R - G > m && R - B > m) R = clamp(R + dR * f);
            if (G - R > m && G - B > m) G = clamp(G + dG * f);
            if (B - R > m && B - G > m) B = clamp(B + dB * f);
            if (depth == 32) {
                p[0] = 0xFF;
                p[1] = UInt8(R);
                p[2] = UInt8(G);
                p[3] = UInt8(B);
            } else {
                const unsigned w = unsigned(R) << 10 | unsigned(G) << 5 | unsigned(B);
                p[0] = UInt8(w >> 8);
                p[1] = UInt8(w);
            }
        }
    }
}
