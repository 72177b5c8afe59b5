// A world of 4 × 4 blocks of random colours at 16 or 32 bits: a texture that survives a reduction
// to a quarter, so the searches have one true place to find.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

struct BlockTextureWorld {
    BlockTextureWorld(short bits, unsigned seed, Rect bounds) : depth(bits) {
        EXPECT_EQ(NewGWorld(&w, bits, &bounds, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        const int bw = bounds.right / 4 + 1;
        std::vector<UInt32> blocks(std::size_t(bounds.bottom / 4 + 1) * std::size_t(bw));
        for (UInt32& b : blocks) b = rng();
        for (int v = bounds.top; v < bounds.bottom; ++v)
            for (int h = bounds.left; h < bounds.right; ++h)
                set(h, v, blocks[std::size_t(v / 4) * std::size_t(bw) + std::size_t(h / 4)]);
    }
    ~BlockTextureWorld() { DisposeGWorld(w); }
    BlockTextureWorld(const BlockTextureWorld&) = delete;
    BlockTextureWorld& operator=(const BlockTextureWorld&) = delete;

    UInt8* at(int h, int v) const { return pixelAddress(GetGWorldPixMap(w), h, v); }
    // A word as a pixel of the world's depth (0x00RRGGBB at 32 bits, opaque; 0RRRRRGGGGGBBBBB at 16).
    void set(int h, int v, UInt32 x) const {
        if (depth == 16)
            store16(at(h, v), UInt16(x & 0x7FFF));
        else
            store32(at(h, v), 0xFF000000u | (x & 0xFFFFFF));
    }
    UInt32 get(int h, int v) const { return depth == 16 ? load16(at(h, v)) : load32(at(h, v)) & 0xFFFFFF; }
    void fill(Rect r, UInt32 x) const {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) set(h, v, x);
    }
    std::vector<UInt8> bytes() const {
        const PixMap& p = **GetGWorldPixMap(w);
        const auto* b = reinterpret_cast<const UInt8*>(p.baseAddr);
        return std::vector<UInt8>(b,
                                  b + std::size_t(p.rowBytes) * std::size_t(p.bounds.bottom - p.bounds.top));
    }

    short depth;
    GWorldPtr w = nullptr;
};

} // namespace q7n::test
