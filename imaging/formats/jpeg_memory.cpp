// JPEG of world rectangles to and from memory, on the platform's JPEG codec: the world's pixels
// are converted to and from the codec's A, R, G, B rows by the rules of the header.
#include "imaging/formats/jpeg_memory.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/ui/alerts.h"

namespace {

using q7n::codec::ArgbImage;

void reportFailure(const char* text) {
    Write2LogPrintf("%s", text);
    Str255 p;
    q7n::toPascal(text, p);
    doErrorOut2(p);
}

// One row of the world, from column `left` on, as A, R, G, B bytes.
void rowToArgb(const UInt8* src, long width, short depth, UInt8* argb) {
    for (long x = 0; x < width; ++x, argb += 4) {
        argb[0] = 0xFF;
        if (depth == 32) {
            std::memcpy(argb + 1, src + 4 * x + 1, 3);
            continue;
        }
        const unsigned p = unsigned(src[2 * x]) << 8 | src[2 * x + 1];
        argb[1] = UInt8((p >> 7) & 0xF8);
        argb[2] = UInt8((p >> 2) & 0xF8);
        argb[3] = UInt8((p << 3) & 0xF8);
    }
}

void argbToRow(const UInt8* argb, long width, short depth, UInt8* dst) {
    for (long x = 0; x < width; ++x, argb += 4) {
        if (depth == 32) {
            dst[4 * x] = 0xFF;
            std::memcpy(dst + 4 * x + 1, argb + 1, 3);
            continue;
        }
        const unsigned p =
            ((unsigned(argb[1]) << 7) & 0x7C00) | ((unsigned(argb[2]) & 0xF8) << 2) | (argb[3] >> 3);
        dst[2 * x] = UInt8(p >> 8);
        dst[2 * x + 1] = UInt8(p);
    }
}

} // namespace

Ptr IJG_GWorld2jpeg(GWorldPtr world, Rect rect, short quality, UInt32* length) {
    if (length) *length = 0;
    if (!world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !GetPixBaseAddr(pm)) return nullptr;
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return nullptr;
    const Rect bounds = (**pm).bounds;
    const Rect r{std::max(rect.top, bounds.top), std::max(rect.left, bounds.left),
                 std::min(rect.bottom, bounds.bottom), std::min(rect.right, bounds.right)};
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;

    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    ArgbImage image(r.right - r.left, r.bottom - r.top);
    const SInt32 rowBytes = GetPixRowBytes(pm);
    const int bytesPerPixel = depth / 8;
    for (long y = 0; y < image.height; ++y) {
        const auto* src = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) +
                          std::ptrdiff_t(r.top - bounds.top + y) * rowBytes +
                          std::ptrdiff_t(r.left - bounds.left) * bytesPerPixel;
        rowToArgb(src, image.width, depth, image.row(y));
    }
    SetPixelsState(pm, state);

    const auto jpeg = q7n::codec::encodeJpeg(image, std::clamp<int>(quality, 0, 100));
    if (!jpeg || jpeg->empty()) {
        reportFailure("JPEG compression failed");
        return nullptr;
    }
    Ptr block = NewPtr(Size(jpeg->size()));
    if (!block) return nullptr;
    std::memcpy(block, jpeg->data(), jpeg->size());
    if (length) *length = UInt32(jpeg->size());
    return block;
}

OSErr Jpeg2Gworld(const void* data, long length, GWorldPtr* world, short depth) {
    if (!world) return paramErr;
    *world = nullptr;
    if (depth != 16 && depth != 32) return paramErr;
    if (!data || length <= 0) return paramErr;
    const auto image =
        q7n::codec::decodeJpeg(std::span(static_cast<const std::uint8_t*>(data), std::size_t(length)));
    if (!image) {
        reportFailure("JPEG data could not be read");
        return paramErr;
    }
    const Rect bounds{0, 0, short(image->height), short(image->width)};
    if (NewGWorld(world, depth, &bounds, nullptr, nullptr, 0) != noErr || !*world) {
        *world = nullptr;
        return memFullErr;
    }
    PixMapHandle pm = GetGWorldPixMap(*world);
    const SInt32 rowBytes = GetPixRowBytes(pm);
    for (long y = 0; y < image->height; ++y)
        argbToRow(image->row(y), image->width, depth,
                  reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(y) * rowBytes);
    return noErr;
}
