// Owned test buffers and pixel helpers for the toolkit tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/toolbox/vimage_buffer.h"

namespace q7n::test {

// A buffer owning a block of height × rowBytes bytes (row bytes: bytes per pixel × width + 16,
// rounded to 16, so rows have spare bytes as toolkit buffers do).
struct OwnedBuf {
    vImage_Buffer b{nullptr, 0, 0, 0};
    OwnedBuf(std::size_t w, std::size_t h, int bpp = 4, std::uint8_t fill = 0) {
        std::size_t rb = (std::size_t(bpp) * w + 31) & ~std::size_t(15);
        b = vImage_Buffer{std::malloc(rb * h + 1), h, w, rb};
        std::memset(b.data, fill, rb * h + 1);
    }
    ~OwnedBuf() { std::free(b.data); }
    OwnedBuf(const OwnedBuf&) = delete;
    OwnedBuf& operator=(const OwnedBuf&) = delete;
    // Row bytes of exactly the pixels: a 16-bit buffer is then told from a 32-bit one by its row
    // bytes whatever its width.
    OwnedBuf& tight(int bpp) {
        b.rowBytes = b.width * std::size_t(bpp);
        return *this;
    }
    std::uint8_t* px(std::size_t x, std::size_t y, int bpp = 4) const {
        return static_cast<std::uint8_t*>(b.data) + y * b.rowBytes + x * std::size_t(bpp);
    }
    void set(std::size_t x, std::size_t y, std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t bl) {
        auto* p = px(x, y);
        p[0] = a, p[1] = r, p[2] = g, p[3] = bl;
    }
    void random(unsigned seed) {
        std::mt19937 rng(seed);
        auto* p = static_cast<std::uint8_t*>(b.data);
        for (std::size_t i = 0; i < b.height * b.rowBytes; ++i) p[i] = std::uint8_t(rng());
    }
    std::vector<std::uint8_t> bytes() const {
        auto* p = static_cast<std::uint8_t*>(b.data);
        return std::vector<std::uint8_t>(p, p + b.height * b.rowBytes);
    }
};

// Freed with free when the holder goes: for buffers the toolkit allocated.
struct FreeOnExit {
    vImage_Buffer& b;
    ~FreeOnExit() { std::free(b.data); }
};

} // namespace q7n::test
