// The chip editor's image experiments' pixel work.
#include "checks/chip/chip_pole_images.h"

#include <algorithm>

#include "checks/matching/point_ops.h"

namespace {

// A pixel within this squared distance of the mean in each channel is painted.
constexpr long kPaintNear = 32 * 32;

// Coordinates are not checked here, so callers must stay inside the buffer. Byte 0 is alpha, which
// is why the colour loops start at offset 1.
UInt8* pixelAt(const vImage_Buffer& b, long x, long y) {
    return static_cast<UInt8*>(b.data) + y * long(b.rowBytes) + 4 * x;
}

} // namespace

int chipWorldOfLightingItem(int item) {
    return item == 1 ? 9 : item;
}

void paintNearMeanColour(const vImage_Buffer& source, vImage_Buffer* painted, long left, long top, long right,
                         long bottom) {
    if (!source.data || !painted || !painted->data || painted->width != source.width ||
        painted->height != source.height)
        return;
    const long w = long(source.width), h = long(source.height);
    left = std::clamp(left, 0L, w);
    right = std::clamp(right, 0L, w);
    top = std::clamp(top, 0L, h);
    bottom = std::clamp(bottom, 0L, h);
    // May be zero or negative after clamping; the test below returns before anything is divided by
    // it.
    const long n = (right - left) * (bottom - top);
    if (right <= left || bottom <= top) return;
    long sum[3] = {};
    for (long y = top; y < bottom; ++y)
        for (long x = left; x < right; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += pixelAt(source, x, y)[1 + c];
    // The means are complete before any pixel is painted, so green already written cannot shift
    // them even if both buffers share their pixels.
    const long mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
    for (long y = top; y < bottom; ++y) {
        for (long x = left; x < right; ++x) {
            const UInt8* s = pixelAt(source, x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c) {
                // With a mean of 100, values 68 to 132 pass (32 * 32 = 1,024) and 133 fails
                // (1,089). One failing channel rejects the pixel.
                const long d = long(s[1 + c]) - mean[c];
                near = near && d * d <= kPaintNear;
            }
            if (!near) continue;
            // Alpha in the painted buffer stays as it was.
            UInt8* t = pixelAt(*painted, x, y);
            t[1] = 0;
            t[2] = 255;
            t[3] = 0;
        }
    }
}

bool chipWorldDifference(vImage_Buffer* nine, const vImage_Buffer& two, double gamma) {
    if (!nine || !nine->data || !two.data || nine->width != two.width || nine->height != two.height)
        return false;
    for (long y = 0; y < long(nine->height); ++y)
        for (long x = 0; x < long(nine->width); ++x) {
            UInt8* a = pixelAt(*nine, x, y);
            const UInt8* b = pixelAt(two, x, y);
            // Subtracting as int lets a negative difference be caught: 40 - 60 becomes 0, where a
            // byte would wrap to 236. Alpha of the first image is kept.
            for (int c = 1; c < 4; ++c) a[c] = UInt8(std::max(0, int(a[c]) - int(b[c])));
        }
    vImage_Gamma(nine, gamma);
    return true;
}
