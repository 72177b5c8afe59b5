// The chip editor's debug filters.
#include "checks/chip/chip_debug_filters.h"

#include <algorithm>
#include <cmath>

#include "checks/chip/chip_image.h"
#include "checks/chip/chip_pixels.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/point_ops.h"
#include "imaging/filters/hi_class_grade.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::chip {
namespace {

// Applies one display filter in place to an ARGB image. applyChipDebugFilter rejects an unusable
// buffer, then picks the filter by index; some cases call image routines directly, others go
// through the chipDebug functions. Those share eachPixel, which hands a callback the address of
// each pixel's four bytes, so channels 1 to 3 are also the byte offsets of red, green and blue. No
// state survives a call, and the one temporary image is owned by the function that makes it.
constexpr int kEdgeKernel = 7;
constexpr int kMaskBlur = 5;
constexpr UInt8 kReflectionCap = 128;
constexpr int kEqualisationLimit = 200;
constexpr double kEqualisationPower = 2.0;
constexpr int kLBPDivisor = 3;

// Right and bottom are exclusive and no bounds are checked, so a caller clips its rectangle to the
// image first.
template <class F> void eachPixel(const vImage_Buffer& b, const Rect& r, F f) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) f(chipPixel(b, x, y));
}

Rect wholeImage(const vImage_Buffer& b) {
    return Rect{0, 0, short(b.height), short(b.width)};
}

// The electrode's mean colour over its middle half and the mask painted over it grown by a quarter.
void maskElectrode(const vImage_Buffer& b, const Rect& r) {
    const Rect bounds = wholeImage(b);
    // A 40 wide electrode gives qw 10: the mean comes from the inner 20 columns, clear of the
    // borders, and the paint reaches over 60.
    const short qw = short((r.right - r.left) / 4), qh = short((r.bottom - r.top) / 4);
    Rect inner = r;
    InsetRect(&inner, qw, qh);
    inner = chipClip(inner, bounds.right, bounds.bottom);
    long sum[3] = {0, 0, 0}, count = 0;
    if (!chipRectEmpty(inner))
        eachPixel(b, inner, [&](const UInt8* p) {
            for (int c = 0; c < 3; ++c) sum[c] += p[1 + c];
            ++count;
        });
    const long mean[3] = {count ? sum[0] / count : 0, count ? sum[1] / count : 0, count ? sum[2] / count : 0};
    Rect outer = r;
    InsetRect(&outer, short(-qw), short(-qh));
    outer = chipClip(outer, bounds.right, bounds.bottom);
    if (chipRectEmpty(outer)) return;
    // The tolerance comes from the mean of the three channel means. Means 120, 90 and 60 average
    // 90, so t is 18 and red must lie within 102 to 138.
    const long t = std::lrint(double((mean[0] + mean[1] + mean[2]) / 3) * 0.2);
    eachPixel(b, outer, [&](UInt8* p) {
        for (int c = 0; c < 3; ++c) {
            const long d = long(p[1 + c]) - mean[c];
            // Leaves only the callback, so a pixel with one channel out of range stays untouched
            // and the scan goes on.
            if (d * d > t * t) return;
        }
        p[0] = 255;
        p[1] = 255;
        p[2] = 0;
        p[3] = 0;
    });
}

} // namespace

void chipDebugBrightReflection(vImage_Buffer* buffer) {
    const vImage_Buffer& b = *buffer;
    eachPixel(b, wholeImage(b), [](UInt8* p) {
        for (int c = 1; c <= 3; ++c) p[c] = std::min(p[c], kReflectionCap);
    });
    ContrastStretch(buffer);
    eachPixel(b, wholeImage(b), [](UInt8* p) {
        // The AND keeps bit 7 only when it is set in all three channels: 128, 200 and 130 turn
        // white, 127, 200 and 200 do not.
        if ((p[1] & p[2] & p[3] & 0x80) != 0) p[1] = p[2] = p[3] = 255;
    });
}

void chipDebugEqualisedMinusEdges(vImage_Buffer* buffer) {
    vImage_Equalization(buffer, kEqualisationLimit, kEqualisationPower);
    // Copied after the equalisation, so the edges come from the equalised image; if the copy
    // fails, the image stays equalised with nothing subtracted.
    OwnedBuffer edges = copyChipBuffer(*buffer);
    if (!edges.valid()) return;
    vImageBlur(edges.get(), kEdgeKernel);
    vImageEdge(edges.get(), kEdgeKernel);
    ContrastStretch(edges.get());
    vImageSubtract(buffer, edges.get());
}

void chipDebugKeepChannel(vImage_Buffer* buffer, int channel) {
    eachPixel(*buffer, wholeImage(*buffer), [channel](UInt8* p) {
        for (int c = 1; c <= 3; ++c)
            if (c != channel) p[c] = 0;
    });
}

bool chipDebugElectrodeMask(vImage_Buffer* buffer, const Rect& electrode1, const Rect& electrode3) {
    // Both electrodes are tested before the blur, because a false answer promises an unchanged
    // buffer.
    if (chipRectEmpty(electrode1) || chipRectEmpty(electrode3)) return false;
    vImageBlur(buffer, kMaskBlur);
    maskElectrode(*buffer, electrode1);
    maskElectrode(*buffer, electrode3);
    return true;
}

bool applyChipDebugFilter(int index, vImage_Buffer* buffer, const Chip& working) {
    if (!chipUsable(buffer)) return false;
    switch (index) {
    case kChipDebugEdge:
        vImageGray(buffer);
        vImageBlur(buffer, kEdgeKernel);
        vImageEdge(buffer, kEdgeKernel);
        return true;
    case kChipDebugDOAL:
        chipDebugBrightReflection(buffer);
        return true;
    case kChipDebugEqualisedEdges:
        chipDebugEqualisedMinusEdges(buffer);
        return true;
    case kChipDebugPS:
        PreprocessingSequence(buffer);
        vImage_Magnitude_LBP(buffer, kLBPDivisor);
        return true;
    case kChipDebugElectrodeMask:
        return chipDebugElectrodeMask(buffer, working.parts[kChipLeftElectrode].rect,
                                      working.parts[kChipRightElectrode].rect);
    case kChipDebugHiClassGrade: {
        const Rect all = wholeImage(*buffer);
        vImageHiClassGrade5(buffer, &all);
        return true;
    }
    case kChipDebugRed:
    case kChipDebugGreen:
    case kChipDebugBlue:
        // Relies on the three colour indices being consecutive: 7, 8 and 9 become channels 1, 2
        // and 3.
        chipDebugKeepChannel(buffer, index - kChipDebugRed + 1);
        return true;
    default:
        return true;
    }
}

} // namespace q7n::chip
