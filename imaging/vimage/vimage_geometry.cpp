// Quarter turns and reflections of ARGB8888 buffers.
#include <cstring>
#include <vector>

#include "imaging/vimage/vimage.h"

namespace {

const std::uint8_t* pixelAt(const vImage_Buffer* b, long x, long y) {
    return static_cast<const std::uint8_t*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4;
}
// The unnamed bool only selects this overload, which gives a writable pointer. Neither overload
// checks bounds, so callers keep x and y inside the buffer.
std::uint8_t* pixelAt(const vImage_Buffer* b, long x, long y, bool) {
    return static_cast<std::uint8_t*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4;
}

// Tests the row length too, because every offset is built from rowBytes: a width of 10 pixels
// needs at least 40 bytes, and padding beyond that is allowed. Callers report all of these
// failures with the null pointer code.
bool usable(const vImage_Buffer* b) {
    return b && b->data && b->rowBytes >= b->width * 4;
}

} // namespace

vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                     std::uint8_t rotationConstant, const Pixel_8888 backColor,
                                     vImage_Flags flags) {
    if (!usable(src) || !usable(dest)) return kvImageNullPointerArgument;
    if (rotationConstant > 3) return kvImageInvalidParameter;
    const long sw = long(src->width), sh = long(src->height);
    const long dw = long(dest->width), dh = long(dest->height);
    const bool quarter = rotationConstant & 1;
    // The turned source's size, centred on the destination.
    const long tw = quarter ? sh : sw, th = quarter ? sw : sh;
    // A negative offset crops the turned source instead of failing: a width of 6 on a destination
    // of 4 gives ox = -1, so its columns 1 to 4 are shown. An odd difference is cut towards zero.
    const long ox = (dw - tw) / 2, oy = (dh - th) / 2;
    for (long y = 0; y < dh; ++y) {
        for (long x = 0; x < dw; ++x) {
            const long u = x - ox, v = y - oy; // position in the turned source
            std::uint8_t* out = pixelAt(dest, x, y, true);
            if (u < 0 || v < 0 || u >= tw || v >= th) {
                // Without the flag or without a colour, a pixel outside the turned source keeps
                // what the destination held.
                if ((flags & kvImageBackgroundColorFill) && backColor) std::memcpy(out, backColor, 4);
                continue;
            }
            // Works backwards from each destination pixel, so the turned picture has no gaps. The
            // source is read while the destination is being written, so a turn needs two separate
            // buffers.
            long sx = u, sy = v;
            switch (rotationConstant) {
            case 1: // counter-clockwise: the source's right column becomes the top row
                // With a source 4 wide, u = 0 and v = 0 read sx = 3, sy = 0, the top right pixel.
                sx = sw - 1 - v;
                sy = u;
                break;
            case 2:
                sx = sw - 1 - u;
                sy = sh - 1 - v;
                break;
            case 3: // clockwise: the source's left column becomes the top row, read upwards
                sx = v;
                sy = sh - 1 - u;
                break;
            default:
                break;
            }
            std::memcpy(out, pixelAt(src, sx, sy), 4);
        }
    }
    return kvImageNoError;
}

vImage_Error vImageVerticalReflect_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            vImage_Flags) {
    if (!usable(src) || !usable(dest)) return kvImageNullPointerArgument;
    if (src->width != dest->width || src->height != dest->height) return kvImageBufferSizeMismatch;
    const long h = long(src->height);
    const std::size_t n = src->width * 4;
    std::vector<std::uint8_t> row(n);
    // Rows are swapped in pairs so that one buffer can be both source and destination.
    for (long y = 0; y < (h + 1) / 2; ++y) {
        std::memcpy(row.data(), pixelAt(src, 0, y), n);
        // The middle row of an odd height is paired with itself, so within one buffer both
        // pointers are equal, which memmove permits.
        std::memmove(pixelAt(dest, 0, y, true), pixelAt(src, 0, h - 1 - y), n);
        std::memcpy(pixelAt(dest, 0, h - 1 - y, true), row.data(), n);
    }
    return kvImageNoError;
}

vImage_Error vImageHorizontalReflect_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                              vImage_Flags) {
    if (!usable(src) || !usable(dest)) return kvImageNullPointerArgument;
    if (src->width != dest->width || src->height != dest->height) return kvImageBufferSizeMismatch;
    const long w = long(src->width);
    std::uint8_t px[4];
    for (long y = 0; y < long(src->height); ++y) {
        // Rounding up takes in the middle column: at w = 5, x runs over 0, 1 and 2, and column 2
        // maps to itself. A separate destination would otherwise never receive it.
        for (long x = 0; x < (w + 1) / 2; ++x) {
            // Swapping pairs keeps the reflection right when source and destination are one buffer.
            std::memcpy(px, pixelAt(src, x, y), 4);
            std::memcpy(pixelAt(dest, x, y, true), pixelAt(src, w - 1 - x, y), 4);
            std::memcpy(pixelAt(dest, w - 1 - x, y, true), px, 4);
        }
    }
    return kvImageNoError;
}
