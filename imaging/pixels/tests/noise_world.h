// Worlds filled with reproducible noise and byte comparison of world rectangles, for the imaging
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/pixels/pixels.h"

namespace q7n::test {

struct NoiseWorld {
    NoiseWorld(short depth, Rect bounds, unsigned seed = 1) {
        EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
        fill(seed);
    }
    ~NoiseWorld() { DisposeGWorld(w); }
    NoiseWorld(const NoiseWorld&) = delete;
    NoiseWorld& operator=(const NoiseWorld&) = delete;

    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    const Rect& bounds() const { return (**pm()).bounds; }
    int rowBytes() const { return (**pm()).rowBytes; }
    int height() const { return bounds().bottom - bounds().top; }
    UInt8* row(int v) const {
        return reinterpret_cast<UInt8*>((**pm()).baseAddr) + std::ptrdiff_t(v - bounds().top) * rowBytes();
    }
    UInt8* at(int h, int v) const {
        return row(v) + std::ptrdiff_t(h - bounds().left) * (GetPixDepth(pm()) / 8);
    }
    // Noise in every byte of the pixel memory (16-bit pixels keep their spare bit clear).
    void fill(unsigned seed) {
        std::mt19937 rng(seed);
        std::size_t n = std::size_t(rowBytes()) * std::size_t(height());
        auto* p = reinterpret_cast<UInt8*>((**pm()).baseAddr);
        for (std::size_t i = 0; i < n; ++i) p[i] = UInt8(rng());
        if (GetPixDepth(pm()) == 16)
            for (std::size_t i = 0; i < n; i += 2) p[i] &= 0x7F;
    }
    // The pixel bytes of every row, without the row padding.
    std::vector<UInt8> pixels() const {
        std::vector<UInt8> out;
        std::size_t width = std::size_t(bounds().right - bounds().left) * std::size_t(GetPixDepth(pm()) / 8);
        for (int v = bounds().top; v < bounds().bottom; ++v) out.insert(out.end(), row(v), row(v) + width);
        return out;
    }
    std::vector<UInt8> bytes() const {
        auto* p = reinterpret_cast<const UInt8*>((**pm()).baseAddr);
        return std::vector<UInt8>(p, p + std::size_t(rowBytes()) * std::size_t(height()));
    }

    GWorldPtr w = nullptr;
};

} // namespace q7n::test
