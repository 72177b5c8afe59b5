// The side's reference for the LED checks: the average of the stored LED pictures, its edge mask,
// the LED area and base, and the bubble threshold.
//
// The average is summed in three float arrays of one value per pixel, one decoded picture at a
// time, so any number of pictures adds up without overflow and only one picture is held at once.
// Every stored picture of a side should have the first one's size; one that has not is left out of
// the sums (its object stays in the list) rather than read past them.
#include "checks/led/led_reference.h"
#include "checks/led/led_check.h"
#include "checks/led/led_pixels.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "checks/led/dust_masks.h"
#include "checks/led/led_image.h"
#include "checks/led/led_settings.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/crack_detection.h"
#include "checks/matching/filters.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/point_ops.h"
#include "model/objects/obj_lists.h"
#include "platform/qd/gport.h"
#include "platform/toolbox/quickdraw.h"

// Named rather than anonymous: the build compiles several files as one.
namespace q7n::led::reference_detail {
namespace {

inline void setRGB(UInt8* p, UInt8 r, UInt8 g, UInt8 b) {
    p[1] = r, p[2] = g, p[3] = b;
}

// A new block holding a copy of the buffer's pixels (rows of the toolkit's row bytes); false, the
// destination empty, when none could be had.
bool copyBuffer(const vImage_Buffer& src, vImage_Buffer* dst) {
    *dst = vImage_Buffer{nullptr, 0, 0, 0};
    if (!makeVimage_Buffer(long(src.width), long(src.height), dst) || !dst->data) {
        *dst = vImage_Buffer{nullptr, 0, 0, 0};
        return false;
    }
    for (std::size_t y = 0; y < src.height; ++y)
        std::memcpy(q7n::led::ledPixel(*dst, 0, y), q7n::led::ledPixel(src, 0, y), 4 * src.width);
    return true;
}

// The buffer's rows [from, from + n) into a block of their own, and back.
void copyRows(const vImage_Buffer& src, std::size_t from, vImage_Buffer& dst, std::size_t to, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        std::memcpy(q7n::led::ledPixel(dst, 0, to + k), q7n::led::ledPixel(src, 0, from + k), 4 * src.width);
}

// Dilates and blurs rows [from, from + n) of the mask through a buffer of n rows.
void dilateBand(vImage_Buffer* mask, std::size_t from, std::size_t n) {
    OwnedVimageBuffer band;
    if (!makeVimage_Buffer(long(mask->width), long(n), &band.b) || !band.b.data) return;
    copyRows(*mask, from, band.b, 0, n);
    vImageDilate(&band.b, 5, 5);
    vImageBlur(&band.b, 5);
    copyRows(band.b, 0, *mask, from, n);
}

// A 32-bit world holding a copy of the buffer; null when refused.
GWorldPtr worldOf(const vImage_Buffer& src, Rect bounds) {
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    vImage_Buffer view;
    GWorld2vImage_Buffer(world, bounds, &view);
    for (std::size_t y = 0; y < src.height; ++y)
        std::memcpy(q7n::led::ledPixel(view, 0, y), q7n::led::ledPixel(src, 0, y), 4 * src.width);
    return world;
}

} // namespace
} // namespace q7n::led::reference_detail

namespace q7n::led {

StoredPicture decodeStoredPicture(OBJ** obj, vImage_Buffer* out, NSSize* pointSize) {
    using namespace q7n::led::reference_detail;
    if (out) *out = vImage_Buffer{nullptr, 0, 0, 0};
    if (!obj || !out || q7n::obj::get<SInt16>(obj, kObjLedPictureMark) != kLedPictureMark)
        return StoredPicture::none;
    Handle bytes = ledStoredPicture(obj);
    if (!bytes || !*bytes) return StoredPicture::none;
    const auto length = std::size_t(std::max<long>(0, GetHandleSize(bytes)));
    const NSImagePtr image = NSImage::imageWithData(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(*bytes), length));
    if (!image) return StoredPicture::none;
    if (pointSize) *pointSize = image->size();
    vImage_Buffer converted{nullptr, 0, 0, 0};
    // Every answer but 0 hands over a block of the caller's.
    if (NSImage2VImageA(image.get(), &converted) == 0) return StoredPicture::notPixels;
    if (!q7n::led::ledUsable(&converted)) {
        std::free(converted.data);
        return StoredPicture::notPixels;
    }
    *out = converted;
    return StoredPicture::decoded;
}

void applyCenterMask(const vImage_Buffer* average, vImage_Buffer* edgeMask) {
    using namespace q7n::led::reference_detail;
    if (!q7n::led::ledUsable(average) || !q7n::led::ledUsable(edgeMask)) return;
    vImage_Buffer scratch;
    if (!copyBuffer(*average, &scratch)) return;
    vImageBW(&scratch, OtsuThreshold(&scratch));
    const Rect target = getTargetRect_(&scratch);
    std::free(scratch.data);

    const double factor = 0.5 + gLEDCenterMaskLevel / 100.0;
    const int centre = (gLEDItem & 1) ? target.left + int(0.4 * (target.right - target.left))
                                      : (target.left + target.right) / 2;
    const int top = std::max(0, target.top + 12),
              bottom = std::min(int(edgeMask->height), target.bottom - 12);
    const int left = std::max(0, centre - 6), right = std::min(int(edgeMask->width), centre + 6);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            UInt8* p = q7n::led::ledPixel(*edgeMask, std::size_t(x), std::size_t(y));
            if (p[1] <= 32) continue;
            setRGB(p, UInt8(p[1] * factor), UInt8(p[2] * factor), UInt8(p[3] * factor));
        }
}

void dilateEdgeBands(vImage_Buffer* edgeMask) {
    using namespace q7n::led::reference_detail;
    if (!q7n::led::ledUsable(edgeMask)) return;
    const std::size_t W = edgeMask->width, H = edgeMask->height;
    const auto n = std::size_t(double(H) * 0.08);
    if (n == 0) return;
    dilateBand(edgeMask, 0, n);
    dilateBand(edgeMask, H - n, n);
    // The package's two ends always carry an edge: a white bar keeps them out of the comparison.
    const auto from = std::size_t(0.2 * double(W)), width = std::size_t(0.6 * double(W));
    const std::size_t to = std::min(W, from + width);
    for (std::size_t y : {std::size_t(0), std::size_t(1), H - 2, H - 1}) {
        if (y >= H) continue;
        for (std::size_t x = from; x < to; ++x) setRGB(q7n::led::ledPixel(*edgeMask, x, y), 255, 255, 255);
    }
}

Boolean rebuildEdgeMask(const vImage_Buffer* average, vImage_Buffer* edgeMask) {
    using namespace q7n::led::reference_detail;
    if (!q7n::led::ledUsable(average) || !edgeMask) return false;
    std::free(edgeMask->data);
    if (!copyBuffer(*average, edgeMask)) return false;
    Sobel4(edgeMask);
    if (gBubbleCheckItem == 0) return true;
    applyCenterMask(average, edgeMask);
    vImageBlur(edgeMask, 5);
    return true;
}

} // namespace q7n::led

int32_t makeAverageVim(vImage_Buffer* average, vImage_Buffer* edgeMask, std::vector<OBJ**>* list) {
    using namespace q7n::led::reference_detail;
    using q7n::led::StoredPicture;
    std::size_t W = 0, H = 0;
    bool sized = false, anyPicture = false;
    std::vector<float> sumR, sumG, sumB;
    int32_t count = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (q7n::obj::get<SInt16>(o, kObjLedPictureMark) != kLedPictureMark) continue;
        anyPicture = true;
        if (list) list->push_back(o);
        OwnedVimageBuffer picture;
        NSSize size{};
        const StoredPicture got = q7n::led::decodeStoredPicture(o, &picture.b, &size);
        if (got != StoredPicture::none && !sized) {
            W = std::size_t(std::max(0.0, double(size.width)));
            H = std::size_t(std::max(0.0, double(size.height)));
            sized = true;
            sumR.assign(W * H, 0.0f), sumG.assign(W * H, 0.0f), sumB.assign(W * H, 0.0f);
        }
        if (got != StoredPicture::decoded) continue;
        if (picture.b.width != W || picture.b.height != H || W * H == 0) continue;
        for (std::size_t y = 0; y < H; ++y) {
            const UInt8* p = q7n::led::ledPixel(picture.b, 0, y);
            float* r = sumR.data() + y * W;
            float* g = sumG.data() + y * W;
            float* b = sumB.data() + y * W;
            for (std::size_t x = 0; x < W; ++x, p += 4) r[x] += p[1], g[x] += p[2], b[x] += p[3];
        }
        ++count;
    }
    if (!anyPicture || count == 0 || !average || !edgeMask) return 0;

    vImage_Buffer mean{nullptr, 0, 0, 0};
    if (!makeVimage_Buffer(long(W), long(H), &mean) || !mean.data) return 0;
    const float n = float(count);
    for (std::size_t y = 0; y < H; ++y) {
        UInt8* p = q7n::led::ledPixel(mean, 0, y);
        const std::size_t row = y * W;
        for (std::size_t x = 0; x < W; ++x, p += 4) {
            p[0] = 255;
            p[1] = UInt8(sumR[row + x] / n);
            p[2] = UInt8(sumG[row + x] / n);
            p[3] = UInt8(sumB[row + x] / n);
        }
    }
    vImage_Buffer edge;
    if (!copyBuffer(mean, &edge)) {
        std::free(mean.data);
        return 0;
    }
    Sobel4(&edge);
    if (gBubbleCheckItem == 1) q7n::led::applyCenterMask(&mean, &edge);
    if (gBubbleCheckItem == 0) q7n::led::dilateEdgeBands(&edge);
    vImageBlur(&edge, 5);
    *average = mean;
    *edgeMask = edge;
    return count;
}

Rect makeLedAreaVim(const vImage_Buffer* average, vImage_Buffer* ledArea, vImage_Buffer* ledBase) {
    using namespace q7n::led::reference_detail;
    Rect led{0, 0, 0, 0};
    if (ledArea) *ledArea = vImage_Buffer{nullptr, 0, 0, 0};
    if (ledBase) *ledBase = vImage_Buffer{nullptr, 0, 0, 0};
    if (!q7n::led::ledUsable(average) || !ledArea || !ledBase || average->width > 32767 ||
        average->height > 32767)
        return led;
    const Rect whole{0, 0, short(average->height), short(average->width)};
    GWorldPtr a = worldOf(*average, whole), b = worldOf(*average, whole), c = worldOf(*average, whole);
    if (a && b && c) {
        if (yellowBlock2Red(a, b, whole) > 0) {
            Red2BlueIsland(b, whole, &led);
            dustDetect2(a, b, c, whole);
        }
        vImage_Buffer view;
        GWorld2vImage_Buffer(b, whole, &view);
        copyBuffer(view, ledArea);
        GWorld2vImage_Buffer(c, whole, &view);
        copyBuffer(view, ledBase);
    }
    for (GWorldPtr w : {a, b, c})
        if (w) DisposeGWorld(w);
    if (!q7n::led::ledUsable(ledArea) || !q7n::led::ledUsable(ledBase)) return led;

    // The rows the LED crosses are no base: the base left beside the LED is only its strip.
    const int rows = std::min<int>(led.bottom, int(ledArea->height));
    const int columns = std::min<int>(led.right, int(ledArea->width));
    for (int y = 0; y < rows; ++y) {
        int red = 0;
        for (int x = 0; x < columns; ++x) {
            red += q7n::led::ledIsPureRed(q7n::led::ledPixel(*ledArea, std::size_t(x), std::size_t(y)));
            UInt8* p = q7n::led::ledPixel(*ledBase, std::size_t(x), std::size_t(y));
            if (p[1] == 255 && p[2] == 255 && p[3] == 255) setRGB(p, 0, 255, 0);
        }
        if (red > 8)
            for (int x = 0; x < columns; ++x)
                setRGB(q7n::led::ledPixel(*ledBase, std::size_t(x), std::size_t(y)), 0, 0, 0);
    }
    return led;
}

int32_t getBubbleCheckThreshold(const vImage_Buffer* average, const vImage_Buffer* ledArea) {
    using namespace q7n::led::reference_detail;
    if (!q7n::led::ledUsable(average) || !q7n::led::ledUsable(ledArea))
        return q7n::led::kBubbleCheckThresholdDefault;
    const std::size_t W = std::min(average->width, ledArea->width),
                      H = std::min(average->height, ledArea->height);
    long sum = 0, count = 0;
    int largest = 0;
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            if (!q7n::led::ledIsPureRed(q7n::led::ledPixel(*ledArea, x, y))) continue;
            const UInt8* p = q7n::led::ledPixel(*average, x, y);
            const int g = (p[1] + p[2] + p[3]) / 3;
            largest = std::max(largest, g);
            sum += g, ++count;
        }
    if (count == 0) return q7n::led::kBubbleCheckThresholdDefault;
    return int32_t((largest + sum / count) / 2);
}
