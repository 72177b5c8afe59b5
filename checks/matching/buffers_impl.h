// Helpers shared by the image toolkit's files: rectangle clipping, buffer allocation with the
// toolkit's row-bytes rule, pixel size of a buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/base/mac_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::matching {

inline bool rectEmpty(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

// Intersection of two rectangles; an empty result is {0, 0, 0, 0}.
inline Rect sect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    if (rectEmpty(r)) return Rect{0, 0, 0, 0};
    return r;
}

inline Rect bufferBounds(const vImage_Buffer& b) {
    auto clamp16 = [](vImagePixelCount v) { return short(std::min<vImagePixelCount>(v, 32767)); };
    return Rect{0, 0, clamp16(b.height), clamp16(b.width)};
}

// A buffer whose row bytes are below four bytes a pixel holds 16-bit pixels.
inline bool is16Bit(const vImage_Buffer& b) {
    return b.rowBytes < 4 * b.width;
}

// Row bytes of toolkit buffers: (bytes per pixel × width + 31) with the low four bits cleared, so
// every row has at least 16 spare bytes after its last pixel.
inline std::size_t toolkitRowBytes(std::size_t width, int bytesPerPixel) {
    return (std::size_t(bytesPerPixel) * width + 31) & ~std::size_t(15);
}

// Row bytes of the rescaled and clipped buffers: (4 × width + 15) with the low four bits cleared.
inline std::size_t compactRowBytes(std::size_t width) {
    return (4 * width + 15) & ~std::size_t(15);
}

// Fills the header and allocates height × rowBytes bytes (zeroed when clear). False, with the
// buffer emptied, when a size is 0 or memory is refused.
inline bool allocBuffer(vImage_Buffer* b, std::size_t width, std::size_t height, std::size_t rowBytes,
                        bool clear) {
    *b = vImage_Buffer{nullptr, 0, 0, 0};
    if (width == 0 || height == 0) return false;
    void* p = clear ? std::calloc(height, rowBytes) : std::malloc(height * rowBytes);
    if (!p) return false;
    *b = vImage_Buffer{p, height, width, rowBytes};
    return true;
}

inline std::uint8_t* rowOf(const vImage_Buffer& b, std::size_t y) {
    return static_cast<std::uint8_t*>(b.data) + y * b.rowBytes;
}

} // namespace q7n::matching
