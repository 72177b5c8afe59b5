// Small pixel helpers shared by the chip image operations and the chip measurement: an owning
// buffer, pixel access, rectangle clipping and means over rectangles of 32-bit ARGB buffers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// A buffer whose pixel block is freed with the owner.
class OwnedBuffer {
public:
    OwnedBuffer() = default;
    explicit OwnedBuffer(const vImage_Buffer& b) : b_(b) {}
    ~OwnedBuffer() { reset(); }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    OwnedBuffer(OwnedBuffer&& o) noexcept : b_(o.b_) { o.b_ = {}; }
    OwnedBuffer& operator=(OwnedBuffer&& o) noexcept {
        if (this != &o) {
            reset();
            b_ = o.b_;
            o.b_ = {};
        }
        return *this;
    }
    void reset() {
        std::free(b_.data);
        b_ = {};
    }
    // Takes over a block filled by a function that allocates.
    vImage_Buffer* out() {
        reset();
        return &b_;
    }
    vImage_Buffer* get() { return &b_; }
    const vImage_Buffer* get() const { return &b_; }
    bool valid() const { return b_.data != nullptr && b_.width > 0 && b_.height > 0; }
    int width() const { return int(b_.width); }
    int height() const { return int(b_.height); }

private:
    vImage_Buffer b_{};
};

// A new zero-filled buffer of the size (row bytes 4 x width rounded up to 16); empty when refused.
inline OwnedBuffer newChipBuffer(int width, int height) {
    OwnedBuffer o;
    if (width <= 0 || height <= 0) return o;
    const std::size_t rowBytes = (std::size_t(width) * 4 + 15) & ~std::size_t(15);
    void* data = std::calloc(std::size_t(height), rowBytes);
    if (data) *o.out() = vImage_Buffer{data, vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    return o;
}

// A new copy of the buffer (same size, own row bytes); empty when refused.
inline OwnedBuffer copyChipBuffer(const vImage_Buffer& src) {
    OwnedBuffer o = newChipBuffer(int(src.width), int(src.height));
    if (!o.valid()) return o;
    for (vImagePixelCount y = 0; y < src.height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(o.get()->data) + y * o.get()->rowBytes,
                    static_cast<const std::uint8_t*>(src.data) + y * src.rowBytes, src.width * 4);
    return o;
}

// Copies the pixels of src over dst where both have them.
inline void copyChipPixels(const vImage_Buffer& src, const vImage_Buffer& dst) {
    if (!src.data || !dst.data) return;
    const vImagePixelCount h = src.height < dst.height ? src.height : dst.height;
    const vImagePixelCount w = src.width < dst.width ? src.width : dst.width;
    for (vImagePixelCount y = 0; y < h; ++y)
        std::memmove(static_cast<std::uint8_t*>(dst.data) + y * dst.rowBytes,
                     static_cast<const std::uint8_t*>(src.data) + y * src.rowBytes, w * 4);
}

inline std::uint8_t* chipPixel(const vImage_Buffer& b, int x, int y) {
    return static_cast<std::uint8_t*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
}

inline bool chipUsable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0 && b->rowBytes >= b->width * 4;
}

inline bool chipRectEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

inline Rect chipClip(Rect r, int width, int height) {
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > width) r.right = short(width);
    if (r.bottom > height) r.bottom = short(height);
    return r;
}

inline Rect chipUnion(const Rect& a, const Rect& b) {
    Rect u;
    u.top = a.top < b.top ? a.top : b.top;
    u.left = a.left < b.left ? a.left : b.left;
    u.bottom = a.bottom > b.bottom ? a.bottom : b.bottom;
    u.right = a.right > b.right ? a.right : b.right;
    return u;
}

// The integer means of red, green and blue over the rectangle (clipped); false when it is empty.
inline bool chipMeanRGB(const vImage_Buffer& b, Rect r, int mean[3]) {
    r = chipClip(r, int(b.width), int(b.height));
    mean[0] = mean[1] = mean[2] = 0;
    if (chipRectEmpty(r)) return false;
    long sum[3] = {0, 0, 0};
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* p = chipPixel(b, r.left, y);
        for (int x = r.left; x < r.right; ++x, p += 4) {
            sum[0] += p[1];
            sum[1] += p[2];
            sum[2] += p[3];
        }
    }
    const long n = long(r.bottom - r.top) * (r.right - r.left);
    for (int c = 0; c < 3; ++c) mean[c] = int(sum[c] / n);
    return true;
}

} // namespace q7n::chip
