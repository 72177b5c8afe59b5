// Small 32-bit images for the labelling tests: black, with bright pixels, squares and discs.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/toolbox/vimage_buffer.h"

namespace q7n::test {

// Rows are longer than their pixels: a 3 x 2 image has 3 * 4 + 8 = 20 bytes a row, so tested code
// must step by rowBytes, not by width * 4. The buffer points into pixels_, so a copied object
// would still describe the source's pixels; pass it by reference.
class LabelImage {
public:
    LabelImage(long width, long height, std::size_t padding = 8)
        : rowBytes_(std::size_t(width) * 4 + padding), pixels_(rowBytes_ * std::size_t(height), 0) {
        buffer_ = vImage_Buffer{pixels_.data(), std::size_t(height), std::size_t(width), rowBytes_};
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x) at(x, y)[0] = 255;
    }
    std::uint8_t* at(long x, long y) {
        return pixels_.data() + std::size_t(y) * rowBytes_ + std::size_t(x) * 4;
    }
    // Alpha stays as it was, 255 from the constructor unless a test changes it through at().
    void set(long x, long y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = at(x, y);
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    void square(long x0, long y0, long w, long h, std::uint8_t r = 255, std::uint8_t g = 255,
                std::uint8_t b = 255) {
        // Not clipped, so the square must fit the image.
        for (long y = y0; y < y0 + h; ++y)
            for (long x = x0; x < x0 + w; ++x) set(x, y, r, g, b);
    }
    // Pixels whose centre lies within radius of (cx, cy).
    long disc(double cx, double cy, double radius, std::uint8_t r = 255, std::uint8_t g = 255,
              std::uint8_t b = 255) {
        // Counts the pixels set within the image: disc(1, 1, 1) on a 4 x 4 image takes the four
        // centres at squared distance 0.5 and returns 4.
        long n = 0;
        for (long y = 0; y < long(buffer_.height); ++y)
            for (long x = 0; x < long(buffer_.width); ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= radius * radius) {
                    set(x, y, r, g, b);
                    ++n;
                }
            }
        return n;
    }
    bool black(long x, long y) {
        const std::uint8_t* p = at(x, y);
        return p[1] == 0 && p[2] == 0 && p[3] == 0;
    }
    vImage_Buffer* buffer() { return &buffer_; }
    long width() const { return long(buffer_.width); }
    long height() const { return long(buffer_.height); }

private:
    // Declared before pixels_, whose size is computed from it during construction.
    std::size_t rowBytes_;
    std::vector<std::uint8_t> pixels_;
    vImage_Buffer buffer_{};
};

} // namespace q7n::test
